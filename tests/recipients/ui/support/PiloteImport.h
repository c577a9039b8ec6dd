#pragma once

#include "recipients/ui/TfTacheImport.h"
#include "shell/support/PiloteDialogue.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

// Closes the next import progress dialog with OK once its end report shows; `compte` receives
// the counts it showed ("read / records|empty").
inline void ConfirmerFinImport(QString* compte, bool* expire)
{
    QuandDialogue<TfTacheImport>(
        [compte](TfTacheImport& d) {
            auto* attente = new QTimer(&d);
            QObject::connect(attente, &QTimer::timeout, &d, [&d, compte] {
                auto* ok = d.findChild<QPushButton*>(QStringLiteral("bpOK"));
                if (!ok->isVisible())
                    return;
                if (compte)
                    *compte = d.findChild<QLabel*>(QStringLiteral("affNbEnr"))->text() + QLatin1Char('|') +
                              d.findChild<QLabel*>(QStringLiteral("affNbEnrVide"))->text();
                ok->click();
            });
            attente->start(10);
        },
        expire, 60000);
}
