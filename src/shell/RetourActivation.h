#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

class QWidget;

// Gives the keys back when a modal box or dialog closes: the window that was active when it showed
// is activated again (its own focus widget, else the one that had the focus then, takes the keys).
// A window manager does it for the window a dialog is transient for; without one (a bare X server)
// the keys went nowhere, or to the window under the pointer.
class RetourActivation : public QObject
{
    Q_OBJECT

public:
    // Watches every window of the application.
    explicit RetourActivation(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    struct Avant
    {
        QPointer<QWidget> fenetre; // active when the modal showed
        QPointer<QWidget> focus;
    };
    static void Rendre(QWidget* modal, const Avant& avant);

    QHash<const QObject*, Avant> m_avant; // by modal window shown
};
