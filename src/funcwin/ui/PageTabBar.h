#pragma once

// The page tabs of a function window, at the bottom of the page control and painted
// by the window: the selected tab orange with its caption in bold 3 pixels in from the
// tab's top-left corner, the others light yellow with the caption in the regular font
// at the corner. The captions stay the tab texts (the accessible names of the tabs). A
// hidden tab row keeps one pixel.

#include <QColor>
#include <QTabBar>

class PageTabBar : public QTabBar {
    Q_OBJECT
public:
    static constexpr QColor kSelectedColour{230, 155, 0};
    static constexpr QColor kOtherColour{255, 255, 128};
    static constexpr int kSelectedInset = 3;

    explicit PageTabBar(QWidget* parent = nullptr);
    void setCollapsed(bool on);
    bool isCollapsed() const { return m_collapsed; }
    // Where the caption of tab `index` is drawn (its top-left corner, inset for the
    // selected tab) and in which font.
    QRect captionRect(int index) const;
    QFont captionFont(int index) const;

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_collapsed = false;
};
