#pragma once

// The main frame's values in the application key and the rules that read them.
// Window-free, so the start-up decisions are tested without a window.

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

// One value of the application key: the bytes, or a null QByteArray when absent.
QByteArray readAppValue(const QString& name);
bool writeAppValue(const QString& name, const QByteArray& text);


inline constexpr int kFrameMinWidth = 600;
inline constexpr int kFrameMinHeight = 390;
inline constexpr int kMaxFunctionWindows = 5;

struct FrameLayout {
    // Stored size; each dimension only when larger than the minimum (0 = keep the
    // designed size), and never larger than kMaxStoredDimension.
    int width = 0;
    int height = 0;
    bool maximized = false;       // "WindowState" "wsMaximized"
    int activeWindows = 1;        // "ActiveWindows", at least 1
    bool trendPanelClosed = true; // "WeightIndexClose": open only when it is "0"
    int serverCount = 0;          // "ServerCount" modulo 4

    static constexpr int kMaxStoredDimension = 16384;

    static FrameLayout load();
    // Written at exit: "WindowState"; "Width" and "Height" only when not maximised;
    // "ActiveWindows" (not written when negative).
    static void store(const QSize& normalSize, bool maximized, int activeWindows);
};

// Start-up: "Version" written when absent; "NewWorkDir" written with the default of
// the mode when absent or empty. Returns the work directory.
QString ensureVersionAndWorkDir(bool chinaMode, const QByteArray& version);

// The usage agreement is shown once; its acceptance is kept here.
bool agreementAccepted();
void storeAgreementAccepted();

// Function window tags: the smallest of 0..limit-1 not in `used`, or -1 when all are.
int lowestFreeTag(const QList<int>& used, int limit = kMaxFunctionWindows);
