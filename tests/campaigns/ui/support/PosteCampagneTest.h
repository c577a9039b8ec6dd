#pragma once

#include "database/TdmProg.h"
#include "shell/support/InstallationTest.h"

#include <QByteArray>

#include <memory>

// A workstation ready to launch message 1 of folder 1: an installation of its own, its data module
// started, the message's HTML body, one recipient, the SMTP server and the tracking address set,
// and the settings datasets open. `avantDestinataires` declares columns before the recipients'
// table is made.
class PosteCampagneTest
{
public:
    // False when the data module did not start.
    bool Preparer(const QByteArray& corpsHtml, const std::function<void()>& avantDestinataires = {});
    void Fermer();
    // A file of the installation's folder (the message's body is "msg.html").
    QString Chemin(const QString& nom) const { return m_installation->chemin(nom); }

private:
    std::unique_ptr<Installation> m_installation;
    std::unique_ptr<TdmProg> m_module;
};
