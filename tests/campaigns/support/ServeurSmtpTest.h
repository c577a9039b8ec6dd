#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real SMTP server on loopback (aiosmtpd of /usr/bin/python3) that stores what it receives in a
// Maildir of its own. Stopped with the object.
class ServeurSmtpTest
{
public:
    ServeurSmtpTest();
    ~ServeurSmtpTest();
    ServeurSmtpTest(const ServeurSmtpTest&) = delete;
    ServeurSmtpTest& operator=(const ServeurSmtpTest&) = delete;

    // The plain Maildir server (the script without refusals, AUTH or TLS). Like every test server it
    // binds a port of its choosing and announces it.
    bool demarrerStandard(QString* erreur);
    // tests/campaigns/serveur_smtp_test.py with these further arguments (refusals, AUTH, STARTTLS).
    bool demarrerScript(const QStringList& arguments, QString* erreur);
    // Arguments every server started afterwards gets (a suite run again against another server).
    static void definirArgumentsCommuns(const QStringList& arguments);
    void arreter();

    int port() const { return m_port; }
    // The mails received so far, as stored (LF line ends, with the server's X-Peer, X-MailFrom and
    // X-RcptTo headers), oldest first.
    QList<QByteArray> messagesRecus() const;
    // Waits until at least n mails are stored.
    bool attendreMessages(int n, int delaiMs = 10000) const;

private:
    // Inside the temporary folder: the server creates it with its Maildir layout.
    QString dossierMaildir() const { return m_dossier.filePath(QStringLiteral("maildir")); }

    QTemporaryDir m_dossier;
    QProcess m_processus;
    int m_port = 0;
};
