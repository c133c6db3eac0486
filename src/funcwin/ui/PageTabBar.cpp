/*
 * Paints the page tabs itself, in the program font. Tab sizes always come from the bold caption,
 * so selecting a tab never changes its width. Collapsing makes every tab one pixel high, drops the
 * scroll buttons and stops painting. captionFont() and captionRect() give the selected tab a bold
 * caption inset by kSelectedInset, and paintEvent() draws with them.
 */
#include "funcwin/ui/PageTabBar.h"

#include "foundation/CodePage.h"

#include <QPainter>

#include <algorithm>

PageTabBar::PageTabBar(QWidget* parent) : QTabBar(parent)
{
    setObjectName(QStringLiteral("PageTabBar"));
    const ProgramFont pf = CodePage::programFont();
    QFont f;
    f.setFamilies(pf.families);
    // A program font size below 1 is raised to 1 point, because QFont needs a positive point size.
    f.setPointSize(std::max(1, pf.pointSize));
    f.setFixedPitch(pf.fixedPitch);
    setFont(f);
    setDrawBase(false);
    setExpanding(false);
    setUsesScrollButtons(true);
}

void PageTabBar::setCollapsed(bool on)
{
    // Setting the current state again does nothing, so the geometry updates and text resets below
    // run only on a change.
    if (m_collapsed == on)
        return;
    m_collapsed = on;
    // The tab widget asks for the new size hints.
    setUsesScrollButtons(!on);
    updateGeometry();
    if (parentWidget())
        parentWidget()->updateGeometry();
    update();
    for (int i = 0; i < count(); ++i)
        setTabText(i, tabText(i));   // makes the bar recompute its tab sizes
}

QFont PageTabBar::captionFont(int index) const
{
    QFont f = font();
    f.setBold(index == currentIndex());
    return f;
}

QRect PageTabBar::captionRect(int index) const
{
    const QRect tab = tabRect(index);
    const int inset = index == currentIndex() ? kSelectedInset : 0;
    const QFontMetrics fm(captionFont(index));
    return QRect(tab.topLeft() + QPoint(inset, inset), QSize(fm.horizontalAdvance(tabText(index)), fm.height()));
}

QSize PageTabBar::tabSizeHint(int index) const
{
    // Room for the bold caption at its inset, so a tab keeps its size when selected.
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    // Example: a bold caption 40 pixels wide in a font 14 pixels high gives a hint of 43 + 8 = 51
    // by 17 + 3 = 20.
    const QSize text(fm.horizontalAdvance(tabText(index)) + kSelectedInset + 8, fm.height() + kSelectedInset + 3);
    // A collapsed tab keeps its width but is one pixel high.
    return m_collapsed ? QSize(text.width(), 1) : text;
}

QSize PageTabBar::minimumTabSizeHint(int index) const
{
    // The minimum equals the full hint, so the bar never squeezes a caption.
    return tabSizeHint(index);
}

void PageTabBar::paintEvent(QPaintEvent*)
{
    if (m_collapsed)
        return;
    QPainter p(this);
    for (int i = 0; i < count(); ++i) {
        if (!isTabVisible(i))
            continue;
        const QRect r = tabRect(i);
        if (!r.isValid())
            continue;
        const bool current = i == currentIndex();
        p.fillRect(r, current ? kSelectedColour : kOtherColour);
        // A dark edge at the right and the bottom parts one tab from the next.
        p.setPen(QColor(128, 128, 128));
        p.drawLine(r.topRight(), r.bottomRight());
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.setFont(captionFont(i));
        p.setPen(isTabEnabled(i) ? QColor(Qt::black) : QColor(128, 128, 128));
        const QRect caption = captionRect(i);
        // The text starts at the caption's corner and may run to the tab's bottom-right corner, on
        // a single line.
        p.drawText(QRect(caption.topLeft(), r.bottomRight()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, tabText(i));
        // The dotted focus frame surrounds only the caption, and only on the current tab while the
        // bar has focus.
        if (current && hasFocus()) {
            p.setPen(QPen(Qt::black, 1, Qt::DotLine));
            p.drawRect(caption.adjusted(-1, 0, 0, -1));
        }
    }
}
