# Zamrel: the hotel door-lock card interface kit.
#   make run    the main job (set-up, build, a front-desk session)
#   make test   the whole test suite
#   make dist   the release files in dist/
# Every target installs what it needs first (scripts/setup.sh).

BUILD := build
JOBS ?= $(shell nproc)
CTEST := ctest --output-on-failure

.PHONY: setup build dist run test test-host test-x64 test-static test-x86 clean

setup:
	@bash scripts/setup.sh

$(BUILD)/%/build.ninja: CMakeLists.txt | setup
	cmake -S . -B $(BUILD)/$* -G Ninja $(if $(filter host,$*),,-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-$*.cmake)

build: setup $(BUILD)/host/build.ninja $(BUILD)/x64/build.ninja $(BUILD)/x86/build.ninja
	cmake --build $(BUILD)/host -j $(JOBS)
	cmake --build $(BUILD)/x64 -j $(JOBS)
	cmake --build $(BUILD)/x86 -j $(JOBS)

dist: build
	bash scripts/dist.sh $(BUILD) dist

run: dist
	@echo "Built the release files into dist/:"
	@find dist -type f | sort

test-host: build
	cd $(BUILD)/host && $(CTEST)

test-static: build
	cd $(BUILD)/x86 && $(CTEST)

# Windows programs, some with windows of their own, under Wine 64-bit on a
# virtual display.
test-x64: build
	cd $(BUILD)/x64 && xvfb-run -a -s "-screen 0 1280x1024x24" $(CTEST)

test: test-host test-static test-x64

clean:
	rm -rf $(BUILD) dist
