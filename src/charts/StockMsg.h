#pragma once

// The message page of a function window: the server's reference analysis of one stock
// (reference buy/sell information, long/short and strength states, reference and
// decision prices, early-trading risk, and the same items forecast for the next day),
// parsed into fifteen fixed text fields, drawn as labelled, wrapped rows under three
// coloured headings, and kept in a data file ("STOCK_MSG/<key>") for offline viewing.
// Nothing is computed here: the texts are the server's.

#include "charts/ChartSurface.h"

#include "market/MarketStore.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include <array>

class C_STOCK_MSG : public ChartSurface {
public:
    static constexpr int kFieldCount = 15;
    static constexpr int kFieldBytes = 200;          // 199 bytes and the terminator
    static constexpr int kKeyBytes = 16;
    static constexpr int kNameBytes = 16;
    static constexpr double kFileVersion = 1.01;
    static constexpr int kFileBytes = 8 + kFieldCount * kFieldBytes;   // 3008
    static constexpr int kMaxRowChars = 199;
    static constexpr int kMinRowChars = 3;

    // `store` (not owned) is the stock directory the keys are looked up in.
    C_STOCK_MSG(const MarketStore* store, bool chinaMode);

    void setFontSize(int size) { m_fontSize = size; }
    int fontSize() const { return m_fontSize; }
    // Data saving on (online) and the work directory of the data file.
    void setDataSaving(bool on, const QString& workDir);

    // Empties the fifteen texts and blanks the sheet.
    void clear();
    // A payload of window data kind 3: "key;name;field0;field1;...". `windowKey` (may
    // be empty) is the window's stock: a payload for another stock is ignored. True
    // when the payload was taken (and drawn).
    bool takeMessage(QByteArrayView payload, const QByteArray& windowKey);
    // Offline: the entry of `key` and the texts of its data file.
    void load(const QByteArray& key);

    // ---- ChartSurface ----
    void resize(QSize size) override;
    bool redraw() override;
    const QImage& image() const override { return m_image; }
    void mouseMove(int, int) override {}
    KeyResult keyDown(int) override { return {}; }
    bool animationTick(qint64) override { return false; }

    // ---- held state ----
    QByteArray key() const;
    QByteArray name() const;
    QByteArray field(int i) const;
    const STOCK_NAME& entry() const { return m_entry; }

    // The data file of a key under workDir, and its bytes for the texts held.
    static QString filePath(const QString& workDir, const QByteArray& key);
    QByteArray fileBytes() const;
    bool saveFile() const;

    // Rows of a wrapped text: cut every `perRow` bytes, a row never ending on the lead
    // byte of a double-byte character (that byte starts the next row). Empty when
    // perRow is outside 3..199 or the text is empty.
    static QList<QByteArray> wrapRows(const QByteArray& text, int perRow);
    // Title of the sheet for the stock held (display text).
    QString title() const;
    // The heading of section 0..2 in the page's script.
    QString headingText(int section) const;

private:
    void setText(char* field, int size, QByteArrayView text);
    int drawItem(QPainter& p, int y, int h, const QByteArray& label, const QByteArray& text, int perRow);
    void drawHeading(QPainter& p, int y, const QString& text, const QColor& bar);

    const MarketStore* m_store;
    bool m_china;
    bool m_saving = false;
    QString m_workDir;
    char m_key[kKeyBytes] = {};
    char m_name[kNameBytes] = {};
    int m_fontSize = 9;
    std::array<std::array<char, kFieldBytes>, kFieldCount> m_texts{};
    double m_version = kFileVersion;
    STOCK_NAME m_entry{};
    QSize m_size{0, 0};
    QImage m_image;
    QColor m_background;
};
