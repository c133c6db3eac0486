#pragma once

// The service pane of a function window: a web pane below the name list that shows the
// service address the server supplied ("<product>_SERVICE"). It is meant to show only
// when that address is longer than 10 characters; it loads an address once, when it
// first gets it or when the address changes.

#include <QByteArray>
#include <QWidget>

class WebPane;

class ServicePane : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumAddress = 11;   // longer than 10 characters

    explicit ServicePane(QWidget* parent = nullptr);

    // Takes the server's address; true when the pane has one to show (and loads it
    // unless it was loaded already).
    bool setAddress(const QByteArray& address);
    bool hasAddress() const { return !m_address.isEmpty(); }
    const QByteArray& address() const { return m_address; }
    // The address last sent to the web pane ("" none yet).
    const QByteArray& loadedAddress() const { return m_loaded; }
    WebPane* pane() const { return m_pane; }

private:
    WebPane* m_pane;
    QByteArray m_address;
    QByteArray m_loaded;
};
