#pragma once

// The owner-painted cells of the main frame's two status bars.
//
// Message bar: cell 0 (120) the connection state, black on white; cell 1 (50) the
// receive progress; cell 2 (the rest) the status text in blue, moving. The mouse over
// the bar pauses the moving text.
// Scroll bar: cell 0 (300) the first scrolling message, cell 1 (the rest) the second;
// a click in cell 1 is reported.

#include "mainframe/ImageEffect.h"

#include <QWidget>

class StatusCell : public QWidget {
    Q_OBJECT
public:
    // width > 0: fixed width; 0: the cell takes the rest of the bar.
    explicit StatusCell(int width, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The area inside the sunken border.
    QRect inner() const;

protected:
    void paintEvent(QPaintEvent*) override;
    virtual void paintInner(QPainter& p, const QRect& r) = 0;

private:
    int m_width;
};

class TextCell : public StatusCell {
    Q_OBJECT
public:
    using StatusCell::StatusCell;
    void setText(const QString& text);
    const QString& text() const { return m_text; }

protected:
    void paintInner(QPainter& p, const QRect& r) override;

private:
    QString m_text;
};

class ProgressCell : public StatusCell {
    Q_OBJECT
public:
    using StatusCell::StatusCell;
    // value is received + 1 (the parser's figure); complete when it reaches expected.
    void setProgress(int value, int expected);
    int value() const { return m_value; }
    int expected() const { return m_expected; }
    bool complete() const { return m_expected <= 0 || m_value >= m_expected; }
    // Width of the blue bar in pixels (0 when complete).
    int barWidth() const;

protected:
    void paintInner(QPainter& p, const QRect& r) override;

private:
    int m_value = 0;
    int m_expected = 0;
};

class MovingTextCell : public StatusCell {
    Q_OBJECT
public:
    explicit MovingTextCell(int width, QWidget* parent = nullptr);
    // Coloured text (tags as C_IMAGE_EFFECT reads them); plain text is drawn in `colour`.
    void setColouredText(const QString& text);
    void setPlainText(const QString& text, const QColor& colour);
    // The text without its tags, as it reads.
    QString plainText() const;
    C_IMAGE_EFFECT* effect() { return &m_effect; }

signals:
    void clicked();

protected:
    void paintInner(QPainter& p, const QRect& r) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    C_IMAGE_EFFECT m_effect;
};

// One bar: cells side by side; entering and leaving with the mouse are reported.
class StatusBarRow : public QWidget {
    Q_OBJECT
public:
    explicit StatusBarRow(QWidget* parent = nullptr);
    void addCell(StatusCell* cell);

signals:
    void hovered(bool inside);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};
