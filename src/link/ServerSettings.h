#pragma once

// Server settings (message type 253): the login memo, help-menu entries, edition
// names and web addresses the server supplies. The record is pure data; the parser
// applies the effects (settings store, group tables, captions, signals).

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QString>

struct HelpMenuEntry {
    QString caption;     // for display
    QByteArray url;      // as sent; opened in the web browser (http and https only)
};

struct ProtectorEntry {
    QByteArray caption;  // server bytes
    QByteArray url;
};

class ServerSettings {
public:
    static constexpr int kMaxHelpEntries = 20;
    static constexpr int kMaxProtectorEntries = 50;
    static constexpr int kDefaultNoticeInterval = 10000;
    static constexpr int kLongAddress = 10;  // addresses longer than this are usable

    // Section number at the start of a payload: decimal digits followed by ';'.
    // -1 when there is none; *bodyOffset then is 0, else the offset after the ';'.
    static int sectionOf(QByteArrayView payload, int* bodyOffset);

    // Section 0: the memo is the whole body.
    void applyLoginMemo(QByteArrayView body) { loginMemo = body.toByteArray(); }
    // Section 1: replaces the help entries. Captions are decoded for display: GB in
    // China mode; Big5 otherwise, converted to GB on a GB-display system.
    void applyHelpMenu(QByteArrayView body, bool chinaMode, bool gbDisplay);
    // Section 2: the last "EDITION,gb,big5" line wins; no such line leaves both names empty.
    void applyEditions(QByteArrayView body);
    // Section 3: replaces the web addresses and what is derived from them.
    void applyWebAddresses(QByteArrayView body);

    // Captions of section 1 that the server reserves for itself: never menu items.
    // Matched exactly: "EDITION", "VERSION", "SEPARATOR", "HIDDEN", "NONE". Ordinary
    // help captions are texts for people, never one of these upper-case words.
    static bool isReservedWord(QByteArrayView caption);

    // Window caption after the program title and two blanks: the version label and
    // the client version, with two blanks and the edition name when withEdition.
    QString captionSuffix(bool gbDisplay, bool withEdition) const;

    // Section-3 keys as stored: the formats of the product tag spelled out
    // ("QV_ABOUT", ..., "QV_PROTECTOR_"), plus the plain keys ("BASEBASIC", ...).
    static const QList<QByteArray>& knownAddressKeys();
    // Stored value of a key ("" when absent).
    QByteArray address(QByteArrayView key) const { return addresses.value(key.toByteArray()); }
    // "QV_ANNOUNCEMENT" with the user name appended when it holds "ID=".
    QByteArray announcementAddress(const QByteArray& userName) const;
    // "QV_FreeANNOUNCEMENT" as "%s?%s" with the user name; empty when not sent.
    QByteArray freeAnnouncementAddress(const QByteArray& userName) const;

    // Section 0
    QByteArray loginMemo;
    // Section 1
    QList<HelpMenuEntry> helpEntries;
    // Section 2
    QByteArray editionGb, editionBig5;
    bool editionsReceived = false;
    // Section 3: known keys under their stored name, other first words as sent.
    QMap<QByteArray, QByteArray> addresses;
    int noticeInterval = kDefaultNoticeInterval;  // ms between pop-up pages
    int noticeBrowserNumber = -1;                 // number for the second browser window; -1 none
    QByteArray noticeAddress;
    QByteArray chatAddress;
    bool chatAvailable = false;
    bool browserPopup = false;
    QList<ProtectorEntry> protectors;             // page-menu entries, in order
    bool soundSource = false;
    bool ttsSource = false;
    bool ttsGoogle = false;
};
