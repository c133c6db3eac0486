#pragma once

// Reading the server's chart payloads: little-endian values and terminated text fields
// over the bytes present, and number texts in the C locale. Every read checks the bytes
// left first; nothing reads past the payload.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace chartwire {

// Values beyond this are not prices, volumes or energies: they are read as 0, so no
// later scale or pixel computation meets an infinity.
inline constexpr double kMaxMagnitude = 1e15;

inline double sane(double v)
{
    return (std::isfinite(v) && std::fabs(v) <= kMaxMagnitude) ? v : 0.0;
}

inline std::int32_t toI32(qint64 v)
{
    return std::int32_t(std::clamp<qint64>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

inline std::uint32_t toU32(qint64 v)
{
    return std::uint32_t(std::clamp<qint64>(v, 0, std::numeric_limits<std::uint32_t>::max()));
}

// Text number parsing in the C locale. Empty or malformed text gives ok = false.
inline double parseDouble(QByteArrayView text, bool* ok)
{
    bool good = false;
    const double v = QByteArray(text.data(), text.size()).trimmed().toDouble(&good);
    const bool fine = good && std::isfinite(v) && std::fabs(v) <= kMaxMagnitude;
    if (ok)
        *ok = fine;
    return fine ? v : 0.0;
}

inline qint64 parseInt(QByteArrayView text, bool* ok)
{
    bool good = false;
    const QByteArray t = QByteArray(text.data(), text.size()).trimmed();
    qint64 v = t.toLongLong(&good);
    if (!good) {
        // Integers sent with a fraction ("12.00") are taken by their whole part.
        const double d = t.toDouble(&good);
        good = good && std::isfinite(d) && std::fabs(d) < 9e18;
        v = good ? qint64(d) : 0;
    }
    if (ok)
        *ok = good;
    return good ? v : 0;
}

// Fields of a separated list (empty fields kept).
inline QList<QByteArrayView> splitView(QByteArrayView text, char sep)
{
    QList<QByteArrayView> out;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == sep) {
            out.append(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

// Little-endian reads and terminated fields over the bytes present.
class Reader {
public:
    explicit Reader(QByteArrayView bytes)
        : m_p(bytes.data()), m_n(int(std::min<qsizetype>(bytes.size(), INT_MAX)))
    {
    }

    int left() const { return m_n - m_pos; }
    int pos() const { return m_pos; }
    const char* here() const { return m_p + m_pos; }

    // Bytes up to `term` (not included); the reader moves past it. False when absent.
    bool field(char term, QByteArrayView* out)
    {
        const void* hit = left() > 0 ? std::memchr(here(), term, std::size_t(left())) : nullptr;
        if (!hit)
            return false;
        const int len = int(static_cast<const char*>(hit) - here());
        *out = QByteArrayView(here(), len);
        m_pos += len + 1;
        return true;
    }
    bool skip(int bytes)
    {
        if (bytes < 0 || bytes > left())
            return false;
        m_pos += bytes;
        return true;
    }
    template <class T>
    bool raw(T* out)
    {
        if (left() < int(sizeof(T)))
            return false;
        std::memcpy(out, here(), sizeof(T));   // the wire and the host are little-endian
        m_pos += int(sizeof(T));
        return true;
    }
    bool f64(double* out)
    {
        double v = 0;
        if (!raw(&v))
            return false;
        *out = sane(v);
        return true;
    }
    bool f32(double* out)
    {
        float v = 0;
        if (!raw(&v))
            return false;
        *out = sane(double(v));
        return true;
    }
    // `n` bytes as a view; false when fewer are left.
    bool bytes(int n, QByteArrayView* out)
    {
        if (n < 0 || n > left())
            return false;
        *out = QByteArrayView(here(), n);
        m_pos += n;
        return true;
    }

private:
    const char* m_p;
    int m_n;
    int m_pos = 0;
};

// The comma-separated fields of the text before the next ';' (none when there is no ';').
inline QList<QByteArrayView> headFields(Reader& in)
{
    QByteArrayView head;
    return in.field(';', &head) ? splitView(head, ',') : QList<QByteArrayView>{};
}

// Shifts the bars of a chart one place to the left when a new bar opens: the oldest goes,
// the last stays where it was and is also the second to last now.
template <class Bar>
void shiftBarsLeft(std::vector<Bar>& bars)
{
    if (bars.size() < 2)
        return;
    std::move(bars.begin() + 1, bars.end(), bars.begin());
    bars.back() = bars[bars.size() - 2];
}

}  // namespace chartwire
