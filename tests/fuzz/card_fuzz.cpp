// Taking any text apart as a card data string, and ZeroPad at any width.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/card_data.h"

using namespace zamrel;

// Aborts, which the fuzzer reports as a crash, when a decoder breaks its contract: a refusal must
// leave the output text unchanged, and a success must give six upper-case hex digits for the lock
// number, or no or ten decimal digits for the check-out time.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view card(reinterpret_cast<const char *>(data), size);

    std::string lockNo = "unchanged";
    if (DecodeLockNo(card, lockNo)) {
        if (lockNo.size() != 6 || lockNo.find_first_not_of("0123456789ABCDEF") != std::string::npos) abort();
    } else if (lockNo != "unchanged") {
        abort();
    }

    std::string eTime = "unchanged";
    if (DecodeCheckOutTime(card, eTime)) {
        if (eTime.size() != 0 && eTime.size() != 10) abort();
        if (eTime.find_first_not_of("0123456789") != std::string::npos) abort();
    } else if (eTime != "unchanged") {
        abort();
    }

    if (size >= 8) {
        int width, number;
        std::memcpy(&width, data, 4);
        std::memcpy(&number, data + 4, 4);
        const std::string padded = ZeroPad(width, number);
        const size_t digits = std::to_string(number).size();
        if (width <= 0 && !padded.empty()) abort();
        // A huge width must not give a huge text: for number 7, at most 9 characters.
        if (padded.size() > digits + 8) abort();
    }
    return 0;
}
