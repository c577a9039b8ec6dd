#pragma once

#include <QApplication>

// The program's application object. An exception that reaches the event loop (a slot, a timer, a
// queued call) ends up here: it is logged and shown in an error box with its text, and the program
// goes on.
class ApplicationEmail : public QApplication
{
    Q_OBJECT

public:
    ApplicationEmail(int& argc, char** argv);

    bool notify(QObject* destinataire, QEvent* evenement) override;

    // Logs and shows an exception caught at the event loop (also for tests and the entry function).
    static void SignalerException(const QString& texte);
};
