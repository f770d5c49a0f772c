// Request lines from any caller texts: a text the library lets through can
// never add, remove or change a field.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/protocol.h"

using namespace zamrel;

namespace {

// Input: two numbers, then texts separated by zero bytes.
std::vector<std::string> Texts(const uint8_t *data, size_t size)
{
    // Cuts at each zero byte, so empty texts count: the bytes a, 0, 0, b give "a", "" and "b".
    std::vector<std::string> texts;
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            texts.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    // The last text has no zero byte after it. Empty input gives one empty text here, and the loop
    // below fills up to the three the caller indexes.
    texts.push_back(current);
    while (texts.size() < 3) texts.emplace_back();
    return texts;
}

void Expect(bool condition)
{
    if (!condition) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Inputs under eight bytes keep both numbers at 0 and serve whole as texts.
    int a = 0, b = 0;
    if (size >= 8) {
        std::memcpy(&a, data, 4);
        std::memcpy(&b, data + 4, 4);
        data += 8;
        size -= 8;
    }
    const std::vector<std::string> texts = Texts(data, size);
    const char *lockNo = texts[0].c_str(), *eTime = texts[1].c_str(), *card = texts[2].c_str();

    std::string beep = BuzzerRequest(a);
    Expect(beep == "KB|BT" + std::to_string(a));

    std::vector<std::string> fields;
    if (IsRequestText(lockNo) && IsRequestText(eTime)) {
        SplitFields(GuestCardRequest(a, b, eTime, lockNo), '|', fields);
        // KR, BN, CN, RN, CT, CO and LS; a '|' let through in a text would make more than seven.
        Expect(fields.size() == 7);
        Expect(fields[0] == "KR" && fields[2].substr(0, 2) == "CN" && fields[4] == "CT06");
        Expect(fields[3] == "RN" + texts[0] && fields[5] == "CO" + texts[1]);
        // Lock number "01020A" gives BN01; one shorter than two characters goes in whole.
        Expect(fields[1] == "BN" + texts[0].substr(0, 2));
    }
    if (IsRequestText(card)) {
        std::string line = CardTypeRequest(card);
        Expect(line == "GT|CD" + texts[2]);
        SplitFields(FetchRequest("GS", card), '|', fields);
        Expect(fields.size() == 2 && fields[1] == "CP" + texts[2]);
    } else {
        // A refusal must have one of three reasons: a '|', more than 128 bytes, or a control
        // character.
        Expect(std::strchr(card, '|') || texts[2].size() > 128 ||
               std::any_of(texts[2].begin(), texts[2].end(), [](char c) { return static_cast<unsigned char>(c) < 32; }));
    }
    return 0;
}
