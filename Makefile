# Zamrel: the hotel door-lock card interface kit.
#   make run    the main job (set-up, build, a front-desk session)
#   make test   the whole test suite, its stages side by side, with a table
#   make dist   the release files in dist/, with dist/SHA256SUMS
#   make demo   the demo window against the lock service simulator
#   make bench  how fast a card call returns and what its wait costs (informative)
# Every target installs what it needs first: scripts/setup.sh, only the
# parts that target uses (setup-PART below).

BUILD := build
JOBS ?= $(shell nproc)
CTEST := ctest --output-on-failure

# The compiler cache (Debian's ccache) in its usual place, which outlives the
# clone: a fresh clone on the same machine compiles only what changed. Paths
# under the clone are hashed relative to it, so clones in other folders hit.
export CCACHE_BASEDIR := $(CURDIR)
CCACHE := -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache

.PHONY: setup build build-host build-x64 build-x86 build-csharp build-agent dist check-reproducible run demo \
        test stage-table test-host test-x64 test-static test-x86 test-browser test-fuzz test-toolchain test-kit test-kit-bindings test-kit-node test-kit-guide test-agent fuzz clean

setup:
	@bash scripts/setup.sh

# setup-PART: one part of the set-up (scripts/setup.sh names them). Not
# phony, for the pattern; no file of that name is ever made.
setup-%:
	@bash scripts/setup.sh $(subst +, ,$*)

# ---- make test's stages ---------------------------------------------------
# The one description of the suite: each stage is a target below, with
#   needs.STAGE  the stages it needs (also its prerequisites here);
#   limit.STAGE  its time limit in seconds (only a hang meets it);
#   own.STAGE    yes: it runs beside the shared slots instead of in one (the
#                emulated guest: the longest stage, and one machine that
#                cannot be split);
#   ahead.STAGE  yes: it runs ahead of the other stages for the CPU (the
#                builds, which the later stages wait for, and the guest,
#                whose tests' waits and polls stretch with every second it
#                waits for a core).
# scripts/test-stages.sh reads them (make stage-table): it starts a stage once
# every stage it needs has passed, without making those again (make -o),
# reports it as skipped when one of them did not pass, and stops it with its
# log at its limit. STAGES is the order they are started in and listed.
STAGES := build-x86 build-csharp test-x86 build-host build-x64 build-agent test-static \
          test-kit-node test-kit-bindings test-kit-guide test-agent test-x64 test-host test-browser test-fuzz

limit.build-host := 1800
limit.build-x64 := 1800
limit.build-x86 := 1800
needs.build-agent := build-host build-x64
limit.build-agent := 900
limit.build-csharp := 900
ahead.build-host := yes
ahead.build-x64 := yes
ahead.build-x86 := yes
ahead.build-agent := yes
ahead.build-csharp := yes

# The four builds are CMakePresets.json's host, x64, x86 and fuzz presets.
$(BUILD)/host/build.ninja: | setup-host
$(BUILD)/x64/build.ninja $(BUILD)/x86/build.ninja: | setup-host+windows
$(BUILD)/fuzz/build.ninja: | setup-host+fuzz
$(BUILD)/%/build.ninja: CMakeLists.txt CMakePresets.json
	cmake --preset $* -B $(BUILD)/$* $(CCACHE)

# (Phony targets take no pattern rules, hence one line each.)
build-host: setup-host $(BUILD)/host/build.ninja
	cmake --build $(BUILD)/host -j $(JOBS)
build-x64: setup-host+windows $(BUILD)/x64/build.ninja
	cmake --build $(BUILD)/x64 -j $(JOBS)
build-x86: setup-host+windows $(BUILD)/x86/build.ninja
	cmake --build $(BUILD)/x86 -j $(JOBS)

build: build-host build-x64 build-x86

# The local agent, zamrel-agent.exe, packed when its sources are newer, before
# the agent and browser stages (side by side) use it.
build-agent: setup-agent $(needs.build-agent)
	bash tests/agent/run.sh $(BUILD) pack

# The C# binding, its sample and its test programs (AnyCPU assemblies), for
# the x64 run in test-kit-bindings and the x86 one in the guest: compiled once,
# with the Windows .NET Core SDK's csc under Wine (tests/kit/csharp/compile.sh).
# Made again only when a source changed: stages side by side each ask for it.
CSHARP_SOURCES := bindings/csharp/Zamrel.cs bindings/csharp/Sample.cs tests/kit/csharp/LinkTest.cs \
                  tests/kit/csharp/InterfaceDump.cs tests/kit/csharp/compile.sh scripts/lib/dotnet.sh
build-csharp: $(BUILD)/csharp/compiled
$(BUILD)/csharp/compiled: $(CSHARP_SOURCES) | setup-windows+dotnet
	bash tests/kit/csharp/compile.sh $(BUILD)/csharp
	touch $@

# The release needs only the shipped programs, not the tests.
SHIPPED := Zamrel lockdemo locksim zamrel_cli
dist: setup-host+windows+kit+agent $(BUILD)/host/build.ninja $(BUILD)/x64/build.ninja $(BUILD)/x86/build.ninja
	cmake --build $(BUILD)/host -j $(JOBS) --target locksim
	cmake --build $(BUILD)/x64 -j $(JOBS) --target $(SHIPPED)
	cmake --build $(BUILD)/x86 -j $(JOBS) --target $(SHIPPED)
	bash scripts/dist.sh $(BUILD) dist

# Two `make dist` from fresh clones in two folders must give the same bytes.
check-reproducible: setup-host+windows+kit+agent
	bash scripts/check-reproducible.sh

# Everything that listens on the lock service port or talks to it takes the
# machine's port lock first (scripts/port-lock), so two runs take turns.
# The main job needs only the 64-bit tool (with its DLL) and the Linux
# simulator, not the release.
run: setup-host+windows $(BUILD)/host/build.ninja $(BUILD)/x64/build.ninja
	cmake --build $(BUILD)/host -j $(JOBS) --target locksim
	cmake --build $(BUILD)/x64 -j $(JOBS) --target zamrel_cli
	scripts/port-lock bash scripts/run-main.sh $(BUILD)/x64/bin $(BUILD)/host/bin/locksim

# The demo window against the lock service simulator; with no display, under
# Xvfb, with a screenshot in build/demo-screenshot.png.
demo: setup-host+windows $(BUILD)/host/build.ninja $(BUILD)/x64/build.ninja
	cmake --build $(BUILD)/host -j $(JOBS) --target locksim
	cmake --build $(BUILD)/x64 -j $(JOBS) --target lockdemo
	scripts/port-lock bash scripts/run-demo.sh $(BUILD)/x64/bin $(BUILD)/host/bin/locksim

# ---- the test stages (see make test's stages above) ----------------------
needs.test-host := build-host
limit.test-host := 900
test-host: $(needs.test-host)
	cd $(BUILD)/host && $(CTEST)

# The x86 build's checks of its files; and the Windows CI workflow, which
# only GitHub's Windows runners run, checked against the presets and the
# repository (tests/static/check_windows_ci.py), and that check noticing faults.
needs.test-static := build-x86
limit.test-static := 900
test-static: $(needs.test-static)
	cd $(BUILD)/x86 && $(CTEST) -LE '^guest$$'
	python3 -B tests/static/check_windows_ci.py
	python3 -B tests/static/check_windows_ci_notices.py

# Windows programs, some with windows of their own, under Wine 64-bit on a
# virtual display, three at a time: they mostly wait (for replies, for the
# library's waits), and each has the lock service port to itself. Beside the
# other stages the host is busy by design: the tests' upper time bounds are
# multiplied by ZAMREL_TEST_TIME_FACTOR (lower bounds never are).
needs.test-x64 := build-x64
limit.test-x64 := 1800
test-x64: $(needs.test-x64)
	cd $(BUILD)/x64 && ZAMREL_TEST_TIME_FACTOR=4 ../../scripts/on-virtual-display $(CTEST) -j 3

# The shipped 32-bit programs, run in an emulated machine under 32-bit Wine:
# this kernel cannot execute 32-bit x86 code (scripts/x86-guest/). It runs
# the x86 build's Windows tests as ctest lists them there (label guest). In
# the same boot, the C# binding's sample and tests on the x86 DLL with the
# 32-bit .NET Core runtime (build-csharp). A cold guest image takes up to
# half an hour of the limit.
needs.test-x86 := build-x86 build-csharp
limit.test-x86 := 4200
own.test-x86 := yes
ahead.test-x86 := yes
test-x86: setup-guest $(needs.test-x86)
	bash scripts/x86-guest/run-tests.sh $(BUILD)/x86 $(BUILD)/x86-guest $(BUILD)/csharp

# The simulator's page in headless Chromium, and a card call through the x64
# DLL under Wine that sees what the page changed (tests/browser/); a web page
# on an allowed origin and on another one calling the local agent (tests/agent/).
needs.test-browser := build-host build-agent
limit.test-browser := 1200
test-browser: setup-browser $(needs.test-browser)
	scripts/port-lock bash tests/browser/run.sh $(BUILD)
	scripts/port-lock bash tests/agent/run.sh $(BUILD) browser

# Callers built with clang-cl and lld-link against the shipped Zamrel.lib:
# their import tables (x86 and x64) and the x64 ones under Wine. (These tests
# are also part of test-static and test-x64; the x86 programs run in test-x86.)
test-toolchain: build-x86 build-x64
	cd $(BUILD)/x86 && $(CTEST) -R '^toolchain_'
	cd $(BUILD)/x64 && $(CTEST) -R '^toolchain_'

# The kit as an integrator meets it, in three stages that can run side by
# side (make test does):
#   test-kit-bindings  version resources of the shipped files; the language
#     bindings compiled (C# with mcs, Pascal with fpc in three modes, Python
#     byte-compiled), text files with CRLF, the Python binding against the
#     stand-in library and its wheels installed with pip (and passed by
#     twine check), the release folder as pip reads it, the C# binding and
#     its sample under Wine on .NET Core, the interface check against
#     zamrel.h (by reading the bindings, and the Python and C# declarations as
#     loaded) and that check noticing each kind of fault, the Pascal sample
#     built for Win64 and run;
#   test-kit-node  the Node binding with the Windows Node.js, and the npm
#     package installed (offline, from what set-up fetched) and run under
#     Wine 64-bit against the simulator; the npm package under publint and
#     attw, the agent's OpenAPI document under redocly lint;
#   test-kit-guide  the NuGet package installed and used, and the kit guide's
#     programs built and run.
test-kit: test-kit-bindings test-kit-node test-kit-guide

needs.test-kit-bindings := build-x86 build-host build-x64 build-csharp
limit.test-kit-bindings := 1500
test-kit-bindings: setup-kit $(needs.test-kit-bindings)
	bash tests/kit/check_version_resources.sh $(BUILD)
	bash tests/kit/compile_bindings.sh $(BUILD)
	python3 tests/kit/check_crlf.py
	bash tests/kit/run_python_tests.sh $(BUILD)
	bash tests/kit/run_wheel_tests.sh $(BUILD)
	bash tests/kit/check_release_folder.sh $(BUILD)
	scripts/port-lock bash tests/kit/run_csharp_tests.sh $(BUILD)
	python3 tests/kit/check_interface.py --dump python-loaded=$(BUILD)/kit/standin/python_declarations.json \
	  --dump csharp-loaded=$(BUILD)/csharp-tests/zamrel_cs_interface.json
	python3 -B tests/kit/check_interface_notices.py $(BUILD)
	scripts/port-lock bash tests/kit/run_pascal_tests.sh $(BUILD)

needs.test-kit-node := build-x86 build-host build-x64
limit.test-kit-node := 1200
test-kit-node: setup-kit $(needs.test-kit-node)
	scripts/port-lock bash tests/kit/node/run_node_tests.sh $(BUILD)
	scripts/port-lock bash tests/kit/npm/run_npm_tests.sh $(BUILD)
	bash tests/kit/npm/lint_package.sh $(BUILD)
	bash tests/kit/lint_openapi.sh $(BUILD)

needs.test-kit-guide := build-x86 build-host build-x64
limit.test-kit-guide := 1500
# (The NuGet package is packed once, for both.)
test-kit-guide: setup-kit $(needs.test-kit-guide)
	rm -rf $(BUILD)/nuget-feed
	bash scripts/pack-nuget.sh $(BUILD) $(BUILD)/nuget-feed
	bash tests/kit/nuget/run_nuget_tests.sh $(BUILD) $(BUILD)/nuget-feed
	bash tests/kit/readme/check_snippets.sh $(BUILD) $(BUILD)/nuget-feed

# The local agent for web front desks (agent/): zamrel-agent.exe under Wine
# 64-bit against the simulator (every endpoint and refusal, queued calls, the
# lock service silent or gone), then the load test (tests/agent/). Its
# cross-origin test in headless Chromium is part of test-browser.
needs.test-agent := build-host build-agent
limit.test-agent := 1200
test-agent: setup-agent $(needs.test-agent)
	scripts/port-lock bash tests/agent/run.sh $(BUILD) wine

# Fuzz targets (tests/fuzz) in a build of their own with clang's libFuzzer
# and the sanitizers: test-fuzz runs each for 6 s and fails on any finding.
limit.test-fuzz := 1800
test-fuzz: setup-host+fuzz $(BUILD)/fuzz/build.ninja
	cmake --build $(BUILD)/fuzz -j $(JOBS)
	cd $(BUILD)/fuzz && $(CTEST) -L fuzz

# Every stage, even after one has failed, side by side where they can be,
# then a table of each stage's time (scripts/test-stages.sh).
test:
	@bash scripts/setup.sh --debian-only
	bash scripts/test-stages.sh

# NAME|NEEDS|LIMIT|OWN|AHEAD for each stage, for scripts/test-stages.sh.
stage-table:
	@$(foreach s,$(STAGES),echo '$(s)|$(needs.$(s))|$(limit.$(s))|$(own.$(s))|$(ahead.$(s))';)

# fuzz: each fuzz target (above) for FUZZ_SECONDS.
FUZZ_SECONDS ?= 600
fuzz: setup-host+fuzz $(BUILD)/fuzz/build.ninja
	cmake --build $(BUILD)/fuzz -j $(JOBS)
	cd $(BUILD)/fuzz && FUZZ_SECONDS=$(FUZZ_SECONDS) $(CTEST) -L fuzz --timeout $$(($(FUZZ_SECONDS) + 300))

# The card call benchmark, under Wine 64-bit (bench/run.sh adds the
# wineserver's CPU time). Its PASS/FAIL per target is for reading: it fails
# only when a card call gets a wrong answer.
.PHONY: bench
bench: setup-host+windows $(BUILD)/x64/build.ninja
	cmake --build $(BUILD)/x64 -j $(JOBS) --target zamrel_bench
	bash bench/run.sh $(BUILD)/x64/bin/zamrel_bench.exe

clean:
	rm -rf $(BUILD) dist
