#pragma once

// Screening of the market by condition strings: clauses "(" item day ")" for events and
// "(" item day comparison (item day | "n" number) ")" for values, joined by "&" and "|"
// and taken from left to right. Days are trading days back from the latest (0).
//
// Values: O H L C open, high, low, close; V volume; d decision; r navigation; G, M large
// and main-force energy; E energy ratio; W, X, F close against the decision,
// navigation and direction in percent; Y change in percent; Z change; I long/short value;
// P, Q, R inventory energy, average and direction.
// Events: B buy (B or A), S sell (S or P), h head, f bottom, U over-rise, D over-fall,
// c / p long / short continuing without a signal, b / s add-buy / add-sell.

#include "server/Decisions.h"
#include "server/Market.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace demo {

inline constexpr int kMaxConditionClauses = 10;
inline constexpr int kMaxConditionNumber = 10;   // characters of a number operand

struct ConditionClause {
    char item = 0;
    int day = 0;
    char compare = 0;        // 0 for an event clause
    char rightItem = 0;      // 'n' for a number
    int rightDay = 0;
    double number = 0;
    QByteArray numberText;   // the number as written
};

struct ParsedCondition {
    QList<ConditionClause> clauses;   // 1..10
    QByteArray joins;                 // joins[k] joins clause k and k + 1
    // The condition string again.
    QByteArray text() const;
};

// A condition string read by the grammar; `error` says where it fails.
struct ConditionParse {
    std::optional<ParsedCondition> condition;
    QString error;
};
ConditionParse parseCondition(QByteArrayView text);

class ConditionScreen {
public:
    explicit ConditionScreen(const Market& market);

    // Directory indexes of the stocks that meet `condition`, in directory order. False
    // with *error when the condition does not follow the grammar.
    bool evaluate(const QByteArray& condition, QList<int>* matches, QString* error = nullptr);
    // The history changed (a new trading day): cached values are rebuilt on next use.
    void invalidate();
    // Builds the cached history values of up to `stocks` more stocks, so that the first
    // evaluation does not have to; true once every stock is ready.
    bool prepare(int stocks);

    static constexpr int kDays = 10;     // days 0..9
    struct Day {
        DailyBar bar;
        DailyDecision decision;
        std::int64_t prevClose = 0;
        char sensor = ' ';               // 'U', 'D' or ' '
    };
    // The latest kDays days of a stock, newest first (fewer for a short history).
    std::vector<Day> days(int index);
    // Whether a stock with these days (newest first) and price decimals meets the
    // condition; connectives are taken from left to right, and a clause on a day the
    // history does not reach does not hold.
    static bool holds(const ParsedCondition& condition, const std::vector<Day>& days, int decimals);

    // Over-rise / over-fall of a daily bar from the two bars before it (the client's
    // sensor rule of the mode): 'U', 'D' or ' '.
    static char sensorOf(bool china, const DailyBar& bar, const DailyBar& previous, const DailyBar& twoBack, char signal);

private:
    struct Cached {
        std::optional<DailyModel> model;          // after the history
        std::vector<DailyBar> bars;               // the last bars of the history
        std::vector<DailyDecision> decisions;
    };
    const Cached& cached(int index);

    const Market& m_market;
    std::vector<Cached> m_cache;
    int m_prepared = 0;          // stocks [0, m_prepared) are cached
};

}  // namespace demo
