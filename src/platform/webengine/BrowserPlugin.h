#pragma once
// The browser plugin: Qt WebEngine behind the platform's browser interfaces. Built as a module of
// its own and loaded on the first page shown (see platform/ui/WebBrowser.cpp).

#include <QObject>

#include "platform/ui/BrowserEngine.h"

class TicketBrowserPlugin : public QObject, public plat::detail::BrowserEngine {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TICKET_BROWSER_ENGINE_IID)
    Q_INTERFACES(plat::detail::BrowserEngine)

public:
    plat::detail::BrowserView* createView(QWidget* parent, plat::detail::CertificateCheck check,
                                          plat::detail::PageWanted wanted) override;
};
