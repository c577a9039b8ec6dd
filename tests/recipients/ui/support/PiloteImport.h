#pragma once

#include "recipients/ui/TfAjoutFiltre.h"
#include "recipients/ui/TfImportChamp.h"
#include "recipients/ui/TfTacheImport.h"
#include "shell/support/PiloteDialogue.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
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

// The wizard's first pages as the user goes through them: the CSV kind chosen in the list, the
// file's path typed, each Next clicked, up to the mapping page.
inline void AllerALaCorrespondance(QWidget& assistant, const QString& csv)
{
    auto* types = assistant.findChild<QComboBox*>(QStringLiteral("cbSelectTypeSGBD"));
    QVERIFY(types);
    ChoisirDansListe(types, types->findText(QStringLiteral("TEXT-CSV")));
    Taper(assistant.findChild<QLineEdit*>(QStringLiteral("edNomSGBD")), csv);
    for (const char* nom : {"bpSuivantPH1", "bpSuivantPH2", "bpSuivantPH3"}) {
        auto* suivant = assistant.findChild<QPushButton*>(QLatin1String(nom));
        QVERIFY2(suivant && suivant->isVisible() && suivant->isEnabled(), nom);
        QTest::mouseClick(suivant, Qt::LeftButton, {}, suivant->rect().center());
    }
}

// Maps the source column `source` of the wizard's mapping page through the mapping dialog, as a
// click on it does; checks the choice the dialog proposes first (`choixAttendu`, a radio button).
inline void MapperParDialogue(QWidget& assistant, const QString& source, const char* choixAttendu)
{
    auto* liste = assistant.findChild<QListWidget*>(QStringLiteral("lbListChampAImporter"));
    QVERIFY(liste);
    const QList<QListWidgetItem*> items = liste->findItems(source, Qt::MatchExactly);
    QCOMPARE(items.size(), 1);
    bool propose = false;
    bool expire = false;
    QuandDialogue<TfImportChamp>(
        [&](TfImportChamp& d) {
            propose = d.findChild<QRadioButton*>(QLatin1String(choixAttendu))->isChecked();
            d.findChild<QPushButton*>(QStringLiteral("bpValidImportChamp"))->click();
        },
        &expire);
    liste->setCurrentItem(items.first());
    Q_EMIT liste->itemClicked(items.first());
    QVERIFY(!expire);
    QVERIFY2(propose, choixAttendu);
}

// Adds a filter rule on the wizard's filter page through the rule dialog, as the add button does.
inline void AjouterRegleParDialogue(QWidget& assistant, const QString& champ, const QString& operateur,
                                    const QString& valeur)
{
    auto* ajouter = assistant.findChild<QPushButton*>(QStringLiteral("bpAjoutRegleFiltrage"));
    QVERIFY(ajouter && ajouter->isVisible());
    bool expire = false;
    QuandDialogue<TfAjoutFiltre>(
        [&](TfAjoutFiltre& d) {
            d.cbChamp->setCurrentText(champ);
            d.cbOperateur->setCurrentText(operateur);
            d.edValeur->clear();
            QTest::keyClicks(d.edValeur, valeur);
            d.bpOkClick();
        },
        &expire);
    QTest::mouseClick(ajouter, Qt::LeftButton, {}, ajouter->rect().center());
    QVERIFY(!expire);
}
