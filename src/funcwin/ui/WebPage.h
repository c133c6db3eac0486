#pragma once

// A web page of the function window: the announcement (F9), the basic data of the
// current stock (F10, with its print button) and virtual trading (F11) are three of
// these. A page shows when the server names its address and loads it when the user is
// logged in and the page is active; a page-service entry replaces the announcement's
// address.

#include "funcwin/ui/WindowPage.h"

class QPushButton;
class WebPane;

class WebPage : public WindowPage {
public:
    // Where the basic-data page goes as PDF when there is no printer.
    static QString pdfFallbackPath(const QString& workDir, const QByteArray& code);
    // `key`: Page::Announcement, Page::Basic or Page::Virtual.
    WebPage(PageHost& host, funcwin::Page key);
    ~WebPage() override;

    WebPane* pane() const { return m_pane; }
    QPushButton* printButton() const { return m_printButton; }
    // The address the page was last sent to ("" none yet).
    const QByteArray& lastAddress() const { return m_address; }
    // Loads the page's address when the user is logged in and the page is enabled and
    // active.
    void load();
    // The announcement page: a page-service entry's address replaces the server's.
    void setServiceAddress(const QByteArray& address) { m_serviceAddress = address; }
    // Asks, then prints the page without a dialog.
    void print();

    QWidget* widget() const override { return m_widget; }
    void stockChosen() override;
    void activated() override;
    bool stepsThroughList() const override;
    bool takesPickerKeys() const override;
    void addressesChanged() override;
    void closing() override;

private:
    // The announcement's address: the page-service entry's, else the server's.
    QByteArray announcementAddress() const;
    void printConfirmed();

    QWidget* m_widget = nullptr;
    WebPane* m_pane = nullptr;
    QPushButton* m_printButton = nullptr;
    QByteArray m_address;
    QByteArray m_serviceAddress;
};
