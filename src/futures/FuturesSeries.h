#pragma once

// The futures synthesis series: the five fixed series (the synthesis "0000" and the
// contracts "A001", "A004", "A007", "B001"), the parsers of the series message
// (types 23 and 24) and the history message (type 25), and the history alert test.
// Texts stay in the server's code page; each is cut to its field at a character
// boundary so a record's texts always fit the fixed fields they were made for.

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace futures {

inline constexpr int kSeriesCount = 5;
inline constexpr int kEnergies = 4;
// Field sizes of a record's texts (a NUL ends each, so one byte less holds text).
inline constexpr int kPriceField = 32;
inline constexpr int kVolumeField = 32;
inline constexpr int kReadingField = 48;
inline constexpr int kSignalField = 128;
// Bounds of the history grid a message may ask for.
inline constexpr int kMaxHistoryColumns = 64;
inline constexpr int kMaxHistoryRows = 4096;

// "0000", "A001", "A004", "A007", "B001"; empty outside 0..4.
QByteArrayView seriesName(int series);
// Index of a series name, -1 when it is none of the five.
int seriesIndex(QByteArrayView name);

// One point of a series. time -1 marks a prediction point.
struct SynthesisRecord {
    std::int32_t time = 0;
    std::int32_t firstWeight = 0;
    std::int32_t secondWeight = 0;
    std::int32_t composite = 0;
    std::int32_t overRise = 0;
    std::array<double, kEnergies> energy{};  // retail, real-account, big-account, main force
    QByteArray price1;   // at most kPriceField - 1 bytes
    QByteArray price2;   // synthesis only
    QByteArray volume;
    QByteArray reading;  // composite reading
    QByteArray signal;   // contracts only: "做多", "做空", "平多", "平空" or a leading blank

    bool isPrediction() const { return time == -1; }
    bool operator==(const SynthesisRecord&) const = default;
};

struct SeriesMessage {
    int series = 0;
    std::vector<SynthesisRecord> records;
};

// Type 23 (synthesis) or 24 (contract: "name;" first). Then "count;" and records
// separated by ';', fields by ','. Parsing stops at the count or the payload's end; a
// record that lacks fields keeps zero / empty values from the first missing one.
// nullopt for a contract name that is none of the five, or another type.
std::optional<SeriesMessage> parseSeriesMessage(int type, QByteArrayView payload);

struct HistoryMessage {
    int series = 0;
    int columns = 0;  // as announced, within the bounds above
    int rows = 0;
    // rows x columns cells in the order they are set; missing cells stay empty.
    std::vector<std::vector<QByteArray>> cells;
};

// Type 25: "name;columns;rows;" then rows separated by ';', cells by ','. Row 0 holds
// the titles. At most `columns` cells per row and `rows` rows are kept. nullopt for an
// unknown name.
std::optional<HistoryMessage> parseHistoryMessage(QByteArrayView payload);

// The state one window keeps for its history alerts.
struct HistoryAlertState {
    int closeColumn = -1;  // column titled "平倉量" / "平仓量"
    int newColumn = -1;    // column titled "新倉量" / "新仓量"
    int loads = 0;         // history messages since the connection was made
};

// Runs the alert test for the message's cells in the order they are set and returns
// how many times the alert was raised. `loads` is counted first. `chinaMode` picks the
// code page of the titles and of "等待".
int applyHistoryAlerts(HistoryAlertState& state, const HistoryMessage& message, bool chinaMode);

// The text an alert shows, in the mode's form (UTF-8).
QByteArray alertText(bool chinaMode);

// The store the main frame keeps: the newest records of each series.
class FuturesStore {
public:
    const std::vector<SynthesisRecord>& records(int series) const;
    void setRecords(int series, std::vector<SynthesisRecord> records);

private:
    std::array<std::vector<SynthesisRecord>, kSeriesCount> m_series;
};

}  // namespace futures
