// Both conversions in both directions and blank stripping over arbitrary bytes:
// the index must agree with the linear search and lengths must not change.
#include "foundation/CodePage.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The entry-by-entry search costs some 7000 comparisons per character; longer
// inputs only check the index on its own.
constexpr qsizetype kLinearCheckLimit = 256;

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_codepage: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    for (int direction : {CodePage::kBig5ToGb, CodePage::kGbToBig5}) {
        const QByteArray fast = CodePage::convert(input, direction);
        require(fast.size() == input.size(), "conversion changed the length");
        if (input.size() <= kLinearCheckLimit)
            require(fast == CodePage::convertLinear(input, direction), "index and linear search differ");

        // Zero-terminated form: converts up to the first zero byte only.
        std::vector<char> buffer(input.begin(), input.end());
        buffer.push_back('\0');
        CodePage::convertInPlace(buffer.data(), 0, direction);
        const size_t stop = std::strlen(buffer.data());
        require(stop == std::strlen(input.constData()), "conversion wrote a zero byte");
        const QByteArray head = CodePage::convert(input.left(static_cast<qsizetype>(stop)), direction);
        require(std::memcmp(buffer.data(), head.constData(), stop) == 0, "zero-terminated conversion differs");
        require(std::memcmp(buffer.data() + stop, input.constData() + stop, size - stop) == 0,
                "zero-terminated conversion went past the zero");

        require(CodePage::convert(fast, 1 - direction).size() == input.size(), "round trip changed the length");
    }

    for (bool big5 : {false, true}) {
        const QByteArray stripped = CodePage::stripSearchBlanks(input, big5);
        if (input.size() >= CodePage::kSearchTextLimit) {
            require(stripped == input, "long text was stripped");
        } else {
            require(stripped.size() <= input.size(), "stripping grew the text");
            // Whole characters are removed, so nothing is left to strip.
            require(CodePage::stripSearchBlanks(stripped, big5) == stripped, "stripping is not idempotent");
        }
    }
    return 0;
}
