#pragma once

// The market trend panel "大盤多空趨勢線圖" under the function windows: the two images
// of C_WEIGHT_INDEX side by side and an up/down control that shows more or fewer
// points. Fed with server message type 13; the data file is loaded at start and
// saved at close when data saving is on.

#include "charts/WeightIndex.h"
#include "link/ServerParser.h"

#include <QWidget>

class QSpinBox;

class TrendPanel : public QWidget, public PayloadSink {
    Q_OBJECT
public:
    static constexpr int kStepMiddle = 50;

    TrendPanel(bool chinaMode, QWidget* parent = nullptr);

    void onPayload(int type, QByteArrayView payload) override;
    C_WEIGHT_INDEX& data() { return m_data; }
    // The split of the strip between the two images (0.5 at start).
    void setSplitRatio(double ratio);
    double splitRatio() const { return m_ratio; }
    QSpinBox* stepControl() const { return m_step; }
    // The two image rectangles in panel coordinates.
    QRect imageRect(int which) const;
    QImage image(int which) const { return which == 0 ? m_images[0] : m_images[1]; }

    QSize sizeHint() const override { return QSize(600, 150); }

protected:
    // The boundary between the two images moves with the mouse.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void redraw();

    C_WEIGHT_INDEX m_data;
    QImage m_images[2];
    QSpinBox* m_step = nullptr;
    double m_ratio = 0.5;
    bool m_chinaMode;
    bool m_dragging = false;
};
