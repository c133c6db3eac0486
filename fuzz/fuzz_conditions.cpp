// Condition strings from outside: the demo server's parser of the condition a client
// sends, and the client's handling of a slot the server sends (rendering, the editor's
// reading of it, Back one item until empty).
//   - a string the parser accepts is written back byte for byte, with 1..10 clauses;
//   - evaluation over a short fixed history never fails;
//   - rendering stays bounded, and Back one item empties any slot in bounded steps.
#include "server/Screening.h"

#include "screening/SerchCondition.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

std::vector<demo::ConditionScreen::Day> history()
{
    std::vector<demo::ConditionScreen::Day> days(4);
    for (int k = 0; k < 4; ++k) {
        demo::ConditionScreen::Day& d = days[std::size_t(k)];
        d.bar = {100000 - 86400 * k, 1000 + k, 1100 + k, 900 - k, 1050 - 10 * k, 5000 + k};
        d.prevClose = 1040 - 10 * k;
        d.decision.decision = 1000;
        d.decision.signal = "BSb "[k];
        d.sensor = k == 2 ? 'U' : ' ';
    }
    return days;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));

    const demo::ConditionParse parsed = demo::parseCondition(text);
    if (parsed.condition) {
        const demo::ParsedCondition& c = *parsed.condition;
        if (c.clauses.isEmpty() || c.clauses.size() > demo::kMaxConditionClauses || c.joins.size() != c.clauses.size() - 1)
            std::abort();
        if (c.text() != text)
            std::abort();
        static const std::vector<demo::ConditionScreen::Day> days = history();
        (void)demo::ConditionScreen::holds(c, days, 2);
    } else if (parsed.error.isEmpty()) {
        std::abort();
    }

    // The client: a slot holds at most 256 bytes.
    const QByteArray slot = text.left(UserBlock::kConditionSlotSize);
    const QString shown = screening::renderCondition(slot, true);
    // A day digit adds at most a day label and a caption or a number of 10 characters.
    if (shown.size() > slot.size() * 10 + 16)
        std::abort();
    UserBlock block;
    QByteArray received(UserBlock::kSize, '\0');
    received.replace(0, slot.size(), slot);
    block.apply(received);
    screening::ConditionEditor editor(block);
    editor.loadSlot(0);
    for (int step = 0; step <= UserBlock::kConditionSlotSize && !editor.text().isEmpty(); ++step) {
        const qsizetype before = editor.text().size();
        editor.backOne();
        if (editor.text().size() == before)
            break;   // a stub of two bytes or less stays
    }
    if (editor.text().size() > 2 || editor.clauses() < 0)
        std::abort();
    return 0;
}
