// ctest-labels: webengine serial
#include "core/FileFct.h"
#include "core/MesureBlocage.h"
#include "messages/AnalyseurHtml.h"
#include "messages/CorpsHtml.h"
#include "messages/SerialiseurHtml.h"
#include "messages/ui/BarreEditeurHtml.h"
#include "messages/ui/EditeurWeb.h"
#include "messages/ui/TfAjoutModificationTableau.h"
#include "messages/ui/TfProprieteCellule.h"
#include "shell/ApplicationEmail.h"
#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"
#include "shell/NavigateurHtml.h"
#include "shell/support/PiloteDialogue.h"
#include "shell/web/VueWeb.h"
#include "support/AllersRetoursEditeur.h"
#include "support/AttenteSurSignaux.h"
#include "support/DureeHorsFileAttente.h"
#include "support/QuandVisible.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <utility>

#include <unistd.h>

// The source holds the text; the whole source is shown when it does not.
#define VERIFIER_SOURCE(editeur, texte)                                                                      \
    do {                                                                                                     \
        QVERIFY(synchroniser(editeur));                                                                      \
        const QString source_ = (editeur).DonnerSource();                                                    \
        QVERIFY2(source_.contains(texte), qPrintable(source_));                                              \
    } while (false)

namespace {

// The module's browser of the editor, made now (the suite links the module).
VueWeb& vueDe(EditeurWeb& editeur)
{
    editeur.DemanderVue();
    return static_cast<VueWeb&>(editeur.Navigateur()->Widget());
}

constexpr int AttenteMs = 60000;

// Waits until the editor's answers took in every call made before (nothing in the editor waits).
bool synchroniser(EditeurHtml& editeur)
{
    bool fait = false;
    QObject contexte;
    editeur.Actualiser(&contexte, [&fait] { fait = true; });
    return QTest::qWaitFor([&fait] { return fait; }, AttenteMs);
}

// The value of a script of the editor's world.
QVariant appeler(EditeurWeb& editeur, const QString& script)
{
    std::optional<QVariant> valeur;
    editeur.Appeler(script, [&valeur](const QVariant& v) { valeur = v; });
    if (!QTest::qWaitFor([&valeur] { return valeur.has_value(); }, AttenteMs))
        return {};
    return *valeur;
}

// The content of the n-th element of the selector selected (or the caret put at its end).
bool placer(EditeurWeb& editeur, const QString& selecteur, int n = 0, bool fin = false)
{
    return appeler(editeur, QStringLiteral("editeur.placer('%1', %2, %3)")
                                .arg(selecteur)
                                .arg(n)
                                .arg(fin ? u"true" : u"false"))
        .toBool();
}

// A point of the text of the first element the selector names, in the view's coordinates, at
// height mid-line: `x` is a script expression over its bounding box `b`.
QPoint pointDeTexte(EditeurWeb& editeur, const QString& selecteur, const QString& x)
{
    const QVariantList point =
        appeler(editeur, QStringLiteral("(function () { var r = document.createRange(); "
                                        "r.selectNodeContents(document.querySelector('%1')); "
                                        "var b = r.getBoundingClientRect(); "
                                        "return [%2, b.top + b.height / 2]; })()")
                             .arg(selecteur, x))
            .toList();
    return point.size() == 2 ? QPoint(point[0].toInt(), point[1].toInt()) : QPoint();
}

// Just after the last letter: a click there puts the caret at the end of the text.
QPoint finDeTexte(EditeurWeb& editeur, const QString& selecteur)
{
    return pointDeTexte(editeur, selecteur, QStringLiteral("b.right - 1"));
}

QPoint milieuDeTexte(EditeurWeb& editeur, const QString& selecteur)
{
    return pointDeTexte(editeur, selecteur, QStringLiteral("b.left + b.width / 2"));
}

// Where screenshots go: EMAIL_CAPTURES_DIR, else the temporary folder.
QString dossierCaptures()
{
    const QString dossier = qEnvironmentVariable("EMAIL_CAPTURES_DIR", QDir::tempPath());
    QDir().mkpath(dossier);
    return dossier;
}

// The pointer brought to a point of the widget, as the window system reports a move, without
// moving the display's own pointer: other suites share the display, whose focus follows it.
void deplacerSouris(QWidget* widget, const QPoint& point)
{
    QMouseEvent mouvement(QEvent::MouseMove, point, widget->mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                          {});
    QApplication::sendEvent(widget, &mouvement);
}

QString lettreSource()
{
    return QStringLiteral(EMAIL_TEST_DATA) + QStringLiteral("/editeur/lettre.html");
}

void dessinerImage(const QString& chemin, const QSize& taille, const QColor& couleur, const QString& texte)
{
    QImage image(taille, QImage::Format_RGB32);
    image.fill(couleur);
    QPainter peintre(&image);
    peintre.setPen(Qt::white);
    QFont police = peintre.font();
    police.setPixelSize(taille.height() / 3);
    police.setBold(true);
    peintre.setFont(police);
    peintre.drawText(image.rect(), Qt::AlignCenter, texte);
    peintre.end();
    QVERIFY(image.save(chemin));
}

// OK pressed as the user presses it: on the image button shown over the placeholder.
void cliquerOk(DialogueCouleurs& dialogue)
{
    for (BpRollover* bouton : dialogue.findChildren<BpRollover*>())
        if (bouton->Emplacement() == dialogue.bpOK && bouton->isVisible()) {
            QTest::mouseClick(bouton, Qt::LeftButton);
            return;
        }
    QTest::mouseClick(dialogue.bpOK, Qt::LeftButton);
}

// Replaces a spin box's value as a user does.
void taper(QSpinBox* champ, int valeur)
{
    champ->setFocus();
    champ->selectAll();
    QTest::keyClicks(champ, QString::number(valeur));
}

// A window of the editor and its toolbar, as the message page lays them out.
struct Fenetre
{
    QWidget cadre;
    EditeurWeb* editeur;
    BarreEditeurHtml* barre;

    Fenetre()
    {
        auto* disposition = new QVBoxLayout(&cadre);
        editeur = new EditeurWeb;
        barre = new BarreEditeurHtml(*editeur, nullptr);
        // The page's own connection of the menu.
        QObject::connect(editeur, &EditeurHtml::MenuDemande, barre,
                         [this](const QPoint& point) { barre->popupMenuAfficheurWeb->popup(point); });
        disposition->addWidget(barre);
        disposition->addWidget(editeur, 1);
        cadre.resize(900, 700);
    }
};

} // namespace

class tst_EditeurWeb : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dossier;
    QString m_lettre;

    bool charger(EditeurWeb& editeur, const QString& chemin)
    {
        // The browser of an editor never shown is made by its first use.
        editeur.DemanderVue();
        QSignalSpy fin(&editeur, &EditeurHtml::ChargementTermine);
        editeur.ChargerFichier(chemin);
        return fin.wait(AttenteMs) && !editeur.Occupe();
    }

    // The window shown and active with a field under the editor and the newsletter loaded; the
    // point after the introduction's last letter (null when something failed).
    QPoint montrerAvecChamp(Fenetre& fenetre, QLineEdit* champ)
    {
        fenetre.cadre.layout()->addWidget(champ);
        fenetre.cadre.show();
        if (!QTest::qWaitForWindowExposed(&fenetre.cadre) || !charger(*fenetre.editeur, m_lettre))
            return {};
        const QPoint point = finDeTexte(*fenetre.editeur, QStringLiteral("p.intro"));
        fenetre.cadre.activateWindow();
        return QTest::qWaitForWindowActive(&fenetre.cadre) ? point : QPoint();
    }

    // The window shown with a fresh copy of the two-by-two table document loaded.
    bool montrerTableau(Fenetre& fenetre)
    {
        const QString chemin = m_dossier.filePath(QStringLiteral("tableau.html"));
        QFile::remove(chemin);
        if (!QFile::copy(QStringLiteral(EMAIL_TEST_DATA) + QStringLiteral("/editeur/tableau.html"), chemin))
            return false;
        fenetre.cadre.show();
        return QTest::qWaitForWindowExposed(&fenetre.cadre) && charger(*fenetre.editeur, chemin);
    }

    // The window shown and active, its editor holding that source: ready for the user's hands.
    bool montrerSource(Fenetre& fenetre, const QString& source)
    {
        fenetre.cadre.show();
        if (!QTest::qWaitForWindowExposed(&fenetre.cadre) || !charger(*fenetre.editeur, m_lettre))
            return false;
        fenetre.editeur->DefinirSource(source);
        if (!synchroniser(*fenetre.editeur))
            return false;
        fenetre.cadre.activateWindow();
        return QTest::qWaitForWindowActive(&fenetre.cadre);
    }

    QString sourceInitiale()
    {
        QString texte;
        LireFichierTexte(m_lettre, texte);
        return SerialiseurHtml::Normaliser(texte);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dossier.isValid());
        QDir(m_dossier.path()).mkpath(QStringLiteral("images"));
        m_lettre = m_dossier.filePath(QStringLiteral("lettre.html"));
        QVERIFY(QFile::copy(lettreSource(), m_lettre));
        dessinerImage(m_dossier.filePath(QStringLiteral("images/logo.png")), {180, 40},
                      QColor(0x1f, 0x4e, 0x79), QStringLiteral("SPRING NEWS"));
        dessinerImage(m_dossier.filePath(QStringLiteral("images/produit un.png")), {260, 120},
                      QColor(0x2e, 0x8b, 0x57), QStringLiteral("Product 1"));
        dessinerImage(m_dossier.filePath(QStringLiteral("images/produit2.png")), {260, 120},
                      QColor(0xc0, 0x50, 0x20), QStringLiteral("Product 2"));
    }

    // Made with the page, the editor starts no browser: the file's text stands for the document
    // until the editor is first shown and painted, then the browser loads it.
    void navigateurAuPremierAffichage()
    {
        EditeurWeb editeur;
        QSignalSpy fin(&editeur, &EditeurHtml::ChargementTermine);
        editeur.ChargerFichier(m_lettre);
        QVERIFY(fin.wait(AttenteMs));
        QVERIFY(!editeur.findChild<QWebEngineView*>());
        QVERIFY(!editeur.Occupe());
        QCOMPARE(editeur.DonnerSource(), sourceInitiale());
        QVERIFY(!editeur.Modifie());
        editeur.resize(700, 500);
        editeur.show();
        QVERIFY(!editeur.findChild<QWebEngineView*>());
        QTRY_VERIFY(editeur.findChild<QWebEngineView*>());
        QVERIFY(synchroniser(editeur));
        QVERIFY(!editeur.Occupe());
        QCOMPARE(appeler(editeur, QStringLiteral("document.querySelectorAll('img').length")).toInt(), 3);
        QCOMPARE(editeur.DonnerSource(), sourceInitiale());
    }

    // Typed in before its browser is there (shown, not yet painted): the first key makes it (the
    // module is in the process) and every key lands at the end of the document once loaded.
    void saisieAvantNavigateur()
    {
        EditeurWeb editeur;
        QSignalSpy fin(&editeur, &EditeurHtml::ChargementTermine);
        editeur.ChargerFichier(m_lettre);
        QVERIFY(fin.wait(AttenteMs));
        editeur.resize(700, 500);
        editeur.show();
        QVERIFY(!editeur.Navigateur());
        editeur.setFocus();
        QTest::keyClicks(&editeur, QStringLiteral("Tape tot"));
        QTRY_VERIFY_WITH_TIMEOUT(editeur.Navigateur() && synchroniser(editeur) &&
                                     editeur.DonnerSource().contains(QStringLiteral("Tape tot")),
                                 AttenteMs);
        QVERIFY(editeur.DonnerSource().startsWith(sourceInitiale().left(20)));
    }

    // A refresh asked while the shown editor waits for its paint answers once the browser is made
    // and the document loaded; hidden before its paint, the editor answers at once, without one.
    void actualisationAvantPeinture()
    {
        EditeurWeb editeur;
        editeur.ChargerFichier(m_lettre);
        editeur.resize(700, 500);
        editeur.show();
        QVERIFY(!editeur.findChild<QWebEngineView*>());
        bool fait = false;
        bool vueALaReponse = false;
        QObject contexte;
        editeur.Actualiser(&contexte, [&] {
            fait = true;
            vueALaReponse = editeur.findChild<QWebEngineView*>() && !editeur.Occupe();
        });
        QVERIFY(QTest::qWaitFor([&fait] { return fait; }, AttenteMs));
        QVERIFY(vueALaReponse);
        QCOMPARE(appeler(editeur, QStringLiteral("document.querySelectorAll('img').length")).toInt(), 3);

        EditeurWeb cache;
        cache.show();
        bool repondu = false;
        cache.Actualiser(&contexte, [&repondu] { repondu = true; });
        cache.hide();
        QVERIFY(QTest::qWaitFor([&repondu] { return repondu; }, AttenteMs));
        QVERIFY(!cache.findChild<QWebEngineView*>());
    }

    // A right click in a cell, made on the view as the user makes it: the menu opens at once with
    // the table's and the cell's commands; the table's and the cell's properties go through their
    // dialogs, and the document saved is the expected one. The window's thread is never held.
    void clicDroitDansUneCellule()
    {
        Fenetre fenetre;
        EditeurWeb& editeur = *fenetre.editeur;
        BarreEditeurHtml& barre = *fenetre.barre;
        QVERIFY(montrerTableau(fenetre));
        QMenu& menu = *barre.popupMenuAfficheurWeb;
        QMenu& sousMenu = *barre.menuItemTableau->menu();
        MesureBlocage blocage;
        qint64 pireOuvertureMs = 0;
        qint64 pireBlocageMs = 0;
        const auto clicDroit = [&](int cellule) {
            const QVariantList centre =
                appeler(editeur, QStringLiteral("(function () { var r = document.querySelectorAll('td')[%1]"
                                                ".getBoundingClientRect(); return [r.left + r.width / 2, "
                                                "r.top + r.height / 2]; })()")
                                     .arg(cellule))
                    .toList();
            if (centre.size() != 2)
                return false;
            const QPoint point(centre[0].toInt(), centre[1].toInt());
            QWidget* cible = vueDe(editeur).focusProxy();
            // The pointer comes to rest on the cell before the press, as a hand moves it.
            deplacerSouris(cible, point + QPoint(8, 8));
            deplacerSouris(cible, point);
            if (!QTest::qWaitFor([&] { return editeur.MenuImmediat(point); }, AttenteMs))
                return false;
            // The clock less the window thread's waits for a core: other programs' load is not the menu's.
            DureeHorsFileAttente duree;
            qint64 ouvertureMs = -1;
            const QMetaObject::Connection montre =
                connect(&menu, &QMenu::aboutToShow, &menu, [&] { ouvertureMs = duree.Ms(); });
            // The wait ends on the menu's signal; the pop-up it comes from is over by then.
            AttenteSurSignaux montree([&ouvertureMs] { return ouvertureMs >= 0; });
            montree.Sur(&menu, &QMenu::aboutToShow);
            blocage.Demarrer();
            duree.Redemarrer();
            QTest::mousePress(cible, Qt::RightButton, {}, point);
            QTest::mouseRelease(cible, Qt::RightButton, {}, point);
            const bool ouvert = montree.Attendre(AttenteMs) && menu.isVisible();
            disconnect(montre);
            pireBlocageMs = std::max(pireBlocageMs, blocage.Arreter());
            pireOuvertureMs = std::max(pireOuvertureMs, ouvertureMs);
            return ouvert;
        };

        QVERIFY(clicDroit(3));
        for (QAction* action :
             {barre.menuItemInsererUnTableau, barre.menuItemInsererUneLigne, barre.menuItemInsererUneColonne,
              barre.menuItemSupprimerUneLigne, barre.menuItemSupprimerUneColonne,
              barre.menuItemScinderLaCellule, barre.menuItemFusionnerLesCellules,
              barre.menuItemProprietesTableau, barre.menuItemProprietesDeLaCellule})
            QVERIFY2(action->isEnabled(), qPrintable(action->text()));
        // A caret, no selected text.
        QVERIFY(!barre.Couper1->isEnabled());
        QVERIFY(!barre.Copier1->isEnabled());
        menu.setActiveAction(barre.menuItemTableau);
        QTest::keyClick(&menu, Qt::Key_Right);
        QTRY_VERIFY_WITH_TIMEOUT(sousMenu.isVisible(), AttenteMs);
        {
            // The window with the menu and its table part, as the screen shows them.
            const QRect cadre(fenetre.cadre.mapToGlobal(QPoint(0, 0)), fenetre.cadre.size());
            const QRect tout = cadre.united(menu.geometry()).united(sousMenu.geometry());
            QImage image(tout.size(), QImage::Format_RGB32);
            image.fill(Qt::black);
            QPainter peintre(&image);
            peintre.drawPixmap(cadre.topLeft() - tout.topLeft(), fenetre.cadre.grab());
            peintre.drawPixmap(menu.geometry().topLeft() - tout.topLeft(), menu.grab());
            peintre.drawPixmap(sousMenu.geometry().topLeft() - tout.topLeft(), sousMenu.grab());
            peintre.end();
            const QString dossier = qEnvironmentVariable("EMAIL_CAPTURES_DIR", QDir::tempPath());
            QVERIFY(image.save(dossier + QStringLiteral("/html-editor-cell-menu.png")));
        }

        // Table properties: three rows, a border of 2 in its colour, centred.
        barre.fAjoutModificationTableau().choisirCouleur = [](const QColor&) {
            return QColor(0x33, 0x66, 0x99);
        };
        bool tableauVu = false;
        QuandDialogue<TfAjoutModificationTableau>([&tableauVu](TfAjoutModificationTableau& dialogue) {
            tableauVu = true;
            QCOMPARE(dialogue.edNbLignes->value(), 2);
            QCOMPARE(dialogue.edNbColonnes->value(), 2);
            QCOMPARE(dialogue.edEpaisseurBordure->value(), 1);
            taper(dialogue.edNbLignes, 3);
            taper(dialogue.edEpaisseurBordure, 2);
            QTest::mouseClick(dialogue.bpChangeCouleurBordure, Qt::LeftButton);
            dialogue.cbAlignementHorizontal->setCurrentIndex(3);
            cliquerOk(dialogue);
        });
        QTest::mouseClick(&sousMenu, Qt::LeftButton, {},
                          sousMenu.actionGeometry(barre.menuItemProprietesTableau).center());
        QTRY_VERIFY_WITH_TIMEOUT(tableauVu, AttenteMs);
        QTRY_VERIFY_WITH_TIMEOUT(!barre.fAjoutModificationTableau().isVisible(), AttenteMs);

        // Cell properties of the price cell: 40 % wide, a background, at the top.
        QVERIFY(clicDroit(3));
        menu.setActiveAction(barre.menuItemTableau);
        QTest::keyClick(&menu, Qt::Key_Right);
        QTRY_VERIFY_WITH_TIMEOUT(sousMenu.isVisible(), AttenteMs);
        barre.fProprieteCellule().choisirCouleur = [](const QColor&) { return QColor(0xff, 0xee, 0x99); };
        bool celluleVue = false;
        QuandDialogue<TfProprieteCellule>([&celluleVue](TfProprieteCellule& dialogue) {
            celluleVue = true;
            taper(dialogue.edLargeur, 40);
            dialogue.cbLargeurPixelOuPourcent->setCurrentIndex(1);
            dialogue.cbAlignementVertical->setCurrentIndex(1);
            QTest::mouseClick(dialogue.bpChangeCouleurFond, Qt::LeftButton);
            cliquerOk(dialogue);
        });
        QTest::mouseClick(&sousMenu, Qt::LeftButton, {},
                          sousMenu.actionGeometry(barre.menuItemProprietesDeLaCellule).center());
        QTRY_VERIFY_WITH_TIMEOUT(celluleVue, AttenteMs);
        QTRY_VERIFY_WITH_TIMEOUT(!barre.fProprieteCellule().isVisible(), AttenteMs);

        QVERIFY(synchroniser(editeur));
        QVERIFY(editeur.Modifie());
        const QString enregistre = m_dossier.filePath(QStringLiteral("tableau-enregistre.html"));
        QVERIFY(EcrireFichierTexte(enregistre, editeur.DonnerSource()));
        QFile attendu(QStringLiteral(EMAIL_TEST_DATA) + QStringLiteral("/editeur/tableau-proprietes.html"));
        QFile ecrit(enregistre);
        QVERIFY(ecrit.open(QIODevice::ReadOnly));
        const QString texteEcrit = QString::fromLatin1(ecrit.readAll());
        const QString texteAttendu =
            attendu.open(QIODevice::ReadOnly) ? QString::fromLatin1(attendu.readAll()) : QString();
        if (texteEcrit != texteAttendu) {
            qWarning() << "written" << enregistre;
            m_dossier.setAutoRemove(false);
        }
        QCOMPARE(texteEcrit, texteAttendu);

        qInfo("right click in a cell: menu shown after %lld ms at worst, longest stall of the window's "
              "thread %lld ms",
              pireOuvertureMs, pireBlocageMs);
        QVERIFY2(pireOuvertureMs >= 0 && pireOuvertureMs < 100, qPrintable(QString::number(pireOuvertureMs)));
        QVERIFY2(pireBlocageMs < 100, qPrintable(QString::number(pireBlocageMs)));
    }

    // The menu opens at the right press from what lies under the pointer, before the browser
    // handled the press; the items it shows first are those the press's selection gives.
    void menuALaPression_data()
    {
        QTest::addColumn<QString>("avant");
        QTest::addColumn<QString>("cible");
        QTest::addColumn<bool>("tableau");
        QTest::addColumn<bool>("texte");
        QTest::addColumn<bool>("immediat");
        // Script putting the selection, script giving the press point [x, y].
        const QString centreCellule = QStringLiteral(
            "(function () { var r = document.querySelectorAll('td')[2].getBoundingClientRect(); "
            "return [r.left + r.width / 2, r.top + r.height / 2]; })()");
        const QString centreParagraphe = QStringLiteral(
            "(function () { var r = document.createRange(); "
            "r.selectNodeContents(document.querySelector('p')); var b = r.getBoundingClientRect(); "
            "return [b.left + b.width / 2, b.top + b.height / 2]; })()");
        const QString caretDansCellule = QStringLiteral("editeur.placer('td', 1, true)");
        const QString texteSelectionne = QStringLiteral("editeur.placer('p', 0, false)");
        QTest::newRow("cell, caret in the text")
            << QStringLiteral("editeur.placer('p', 1, true)") << centreCellule << true << false << true;
        QTest::newRow("text, caret in a cell")
            << caretDansCellule << centreParagraphe << false << false << true;
        QTest::newRow("inside the selected text")
            << texteSelectionne << centreParagraphe << false << true << true;
        QTest::newRow("outside the selected text")
            << texteSelectionne << centreCellule << true << false << true;
        QTest::newRow("no pointer rest: the browser's request")
            << caretDansCellule << centreParagraphe << false << false << false;
    }

    void menuALaPression()
    {
        QFETCH(QString, avant);
        QFETCH(QString, cible);
        QFETCH(bool, tableau);
        QFETCH(bool, texte);
        QFETCH(bool, immediat);
        Fenetre fenetre;
        EditeurWeb& editeur = *fenetre.editeur;
        BarreEditeurHtml& barre = *fenetre.barre;
        QVERIFY(montrerTableau(fenetre));
        QVERIFY(appeler(editeur, avant).toBool());
        QVERIFY(synchroniser(editeur));
        const QVariantList centre = appeler(editeur, cible).toList();
        QCOMPARE(centre.size(), 2);
        const QPoint point(centre[0].toInt(), centre[1].toInt());
        QWidget* vue = vueDe(editeur).focusProxy();
        if (immediat) {
            deplacerSouris(vue, point + QPoint(8, 8));
            deplacerSouris(vue, point);
            QVERIFY(QTest::qWaitFor([&] { return editeur.MenuImmediat(point); }, AttenteMs));
        }
        QMenu& menu = *barre.popupMenuAfficheurWeb;
        // The window's thread's own time, as its stalls count it: not its waits for a core.
        MesureBlocage duree;
        qint64 ouvertureMs = -1;
        bool tableauMontre = !tableau;
        bool texteMontre = !texte;
        // The bar sets the items on the same signal, first: read as they first appear.
        const QMetaObject::Connection montre = connect(&menu, &QMenu::aboutToShow, &menu, [&] {
            ouvertureMs = duree.PropreDepuisDemarrageMs();
            tableauMontre = barre.menuItemProprietesTableau->isEnabled();
            texteMontre = barre.Copier1->isEnabled();
        });
        QSignalSpy demandes(&editeur, &EditeurHtml::MenuDemande);
        duree.Demarrer();
        QTest::mousePress(vue, Qt::RightButton, {}, point);
        QTest::mouseRelease(vue, Qt::RightButton, {}, point);
        QVERIFY(QTest::qWaitFor([&menu] { return menu.isVisible(); }, AttenteMs));
        disconnect(montre);
        QCOMPARE(tableauMontre, tableau);
        QCOMPARE(texteMontre, texte);
        if (immediat)
            QVERIFY2(ouvertureMs >= 0 && ouvertureMs < 100, qPrintable(QString::number(ouvertureMs)));
        // The browser's report of the press holds the same, and its own request adds no menu.
        QVERIFY(synchroniser(editeur));
        QCOMPARE(barre.menuItemProprietesTableau->isEnabled(), tableau);
        QCOMPARE(barre.Copier1->isEnabled(), texte);
        QCOMPARE(demandes.count(), 1);
        menu.hide();
    }

    // An untouched document keeps every element, attribute, merge tag and 8-bit character.
    void structureGardee()
    {
        EditeurWeb editeur;
        QVERIFY(charger(editeur, m_lettre));
        QVERIFY(!editeur.Modifie());
        const QString source = editeur.DonnerSource();
        if (source != sourceInitiale()) {
            EcrireTexteUtf8(m_dossier.filePath(QStringLiteral("a.html")), source);
            EcrireTexteUtf8(m_dossier.filePath(QStringLiteral("b.html")), sourceInitiale());
            qWarning() << "diff" << m_dossier.path();
            m_dossier.setAutoRemove(false);
        }
        QCOMPARE(source, sourceInitiale());
        for (const char* attendu :
             {"[Prenom] [Nom]", "<b>[Email]</b>", "?client=[Indice Auto]&amp;source=lettre", "[Remove_Tag]",
              "nouveautés", "19&nbsp;&euro;", "&mdash; bientôt", "<!-- en-tete -->", "<br />",
              "charset=iso-8859-1", "<h1 style=\"font-size: 20px; color: #1f4e79;\">"})
            QVERIFY2(source.contains(QString::fromUtf8(attendu)), attendu);
        QCOMPARE(editeur.DonnerImages(),
                 QStringList({"images/logo.png", "images/produit un.png", "images/produit2.png"}));
        // Written in its charset and read back, the file is what it was after the first pass.
        const QString copie = m_dossier.filePath(QStringLiteral("copie.html"));
        QVERIFY(EcrireFichierTexte(copie, source));
        QVERIFY(charger(editeur, copie));
        QCOMPARE(editeur.DonnerSource(), source);
    }

    // Bold, a link, a table and a cell colour, then the saved file against the expected one.
    void editionsEnregistrees()
    {
        EditeurWeb editeur;
        editeur.demanderLien = [] { return QStringLiteral("http://www.example.com/news?id=[Indice Auto]"); };
        QVERIFY(charger(editeur, m_lettre));
        QVERIFY(placer(editeur, QStringLiteral("td.pied")));
        editeur.Executer(EditeurHtml::Commande::Gras);
        QVERIFY(synchroniser(editeur));
        QVERIFY(editeur.Modifie());
        QVERIFY(placer(editeur, QStringLiteral("p.intro")));
        editeur.Executer(EditeurHtml::Commande::DialogueLien);

        QVERIFY(placer(editeur, QStringLiteral("td.fin"), 0, true));
        TfAjoutModificationTableau tableau;
        tableau.choisirCouleur = [](const QColor&) { return QColor(0x33, 0x66, 0x99); };
        QuandVisible(tableau, [&tableau] {
            tableau.edNbColonnes->setValue(3);
            tableau.edEpaisseurBordure->setValue(1);
            tableau.bpChangeCouleurBordure->click();
            tableau.accept();
        });
        tableau.InsererTableau(editeur);
        QVERIFY(placer(editeur, QStringLiteral("td.fin table td"), 1));
        QVERIFY(editeur.CelluleSelectionnee());
        TfProprieteCellule cellule;
        cellule.choisirCouleur = [](const QColor&) { return QColor(Qt::yellow); };
        QuandVisible(cellule, [&cellule] {
            cellule.bpChangeCouleurFond->click();
            cellule.accept();
        });
        cellule.ModifierCellule(editeur);

        QVERIFY(synchroniser(editeur));
        const QString source = editeur.DonnerSource();
        const QString enregistre = m_dossier.filePath(QStringLiteral("enregistre.html"));
        QVERIFY(EcrireFichierTexte(enregistre, source));
        QFile attendu(QStringLiteral(EMAIL_TEST_DATA) + QStringLiteral("/editeur/lettre-modifiee.html"));
        QVERIFY(attendu.open(QIODevice::ReadOnly));
        QFile ecrit(enregistre);
        QVERIFY(ecrit.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLatin1(ecrit.readAll()), QString::fromLatin1(attendu.readAll()));
    }

    void imageInseree_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("relative");
        QTest::newRow("blank") << "images/produit un.png"
                               << "images/produit%20un.png";
        QTest::newRow("ampersand and blank") << "images/x&y un.png"
                                             << "images/x&amp;y%20un.png";
    }

    // A picture from the file's folder is shown by its address, listed as the source writes it, and
    // written back relative to the folder.
    void imageInseree()
    {
        QFETCH(QString, nom);
        QFETCH(QString, relative);
        EditeurWeb editeur;
        const QString image = m_dossier.filePath(nom);
        editeur.demanderImage = [image] { return image; };
        QVERIFY(charger(editeur, m_lettre));
        QVERIFY(placer(editeur, QStringLiteral("td.pied"), 0, true));
        editeur.Executer(EditeurHtml::Commande::DialogueImage);
        QVERIFY(synchroniser(editeur));
        const QString adresse = SerialiseurHtml::EncoderTexte(CorpsHtml::AdresseObjet(image), true);
        QVERIFY2(editeur.DonnerImages().contains(adresse), qPrintable(editeur.DonnerImages().join(u'|')));
        QVERIFY(editeur.DonnerSource().contains(adresse));
        const QString ecrit =
            CorpsHtml::RelativiserReferences(editeur.DonnerSource(), editeur.DonnerImages(), m_lettre);
        QCOMPARE(ecrit.count(QStringLiteral("src=\"") + relative + u'"'), 1);
        QCOMPARE(ecrit.count(QStringLiteral("src=\"images/produit un.png\"")), 1);
        QVERIFY(!ecrit.contains(QStringLiteral("file:")));
    }

    void annulerRefaire()
    {
        EditeurWeb editeur;
        QVERIFY(charger(editeur, m_lettre));
        const auto source = [&editeur] {
            synchroniser(editeur);
            return editeur.DonnerSource();
        };
        const QString initiale = source();
        QVERIFY(placer(editeur, QStringLiteral("p.intro")));
        editeur.Executer(EditeurHtml::Commande::Italique);
        const QString italique = source();
        QVERIFY(italique.contains(QStringLiteral("<p class=\"intro\"><i>Voici")));
        QVERIFY(placer(editeur, QStringLiteral("td.pied"), 0, true));
        editeur.TableAttrs = {};
        editeur.InsererTableau(1, 1, {});
        const QString avecTableau = source();
        QVERIFY(avecTableau != italique);

        editeur.Executer(EditeurHtml::Commande::Annuler);
        QCOMPARE(source(), italique);
        editeur.Executer(EditeurHtml::Commande::Annuler);
        QCOMPARE(source(), initiale);
        editeur.Executer(EditeurHtml::Commande::Refaire);
        QCOMPARE(source(), italique);
        editeur.Executer(EditeurHtml::Commande::Refaire);
        QCOMPARE(source(), avecTableau);
    }

    void commandesDeTableau()
    {
        EditeurWeb editeur;
        QVERIFY(charger(editeur, m_lettre));
        editeur.DefinirSource(
            QStringLiteral("<html><body><p>x</p><table border=\"1\"><tbody><tr><td>a</td><td>b</td>"
                           "</tr><tr><td>c</td><td>d</td></tr></tbody></table></body></html>"));
        QVERIFY(synchroniser(editeur));
        QVERIFY(!editeur.Occupe());
        QVERIFY(placer(editeur, QStringLiteral("td"), 0));
        const auto taille = [&editeur] {
            synchroniser(editeur);
            int lignes = 0;
            int colonnes = 0;
            QString titre;
            editeur.DonnerInfosTableau(lignes, colonnes, titre);
            return QPoint(colonnes, lignes);
        };
        QCOMPARE(taille(), QPoint(2, 2));
        editeur.Executer(EditeurHtml::Commande::InsererLigne);
        QCOMPARE(taille(), QPoint(2, 3));
        QVERIFY(placer(editeur, QStringLiteral("td"), 1));
        editeur.Executer(EditeurHtml::Commande::InsererColonne);
        QCOMPARE(taille(), QPoint(3, 3));
        // The new column is the third, the new row the second.
        QVERIFY(placer(editeur, QStringLiteral("td"), 2));
        editeur.Executer(EditeurHtml::Commande::SupprimerColonne);
        QVERIFY(placer(editeur, QStringLiteral("tr:nth-child(2) td")));
        editeur.Executer(EditeurHtml::Commande::SupprimerLigne);
        QCOMPARE(taille(), QPoint(2, 2));
        VERIFIER_SOURCE(
            editeur,
            QStringLiteral(
                "<td>a</td>\n          <td>b</td>\n        </tr>\n        <tr>\n          <td>c</td>"));
        QVERIFY(placer(editeur, QStringLiteral("td"), 0));
        editeur.Executer(EditeurHtml::Commande::FusionnerCellules);
        VERIFIER_SOURCE(editeur, QStringLiteral("<td colspan=\"2\">a b</td>"));
        editeur.Executer(EditeurHtml::Commande::ScinderCellule);
        VERIFIER_SOURCE(editeur, QStringLiteral("<td>a b</td>\n          <td>&nbsp;</td>"));
        editeur.ModifierTableau(3, 4, {});
        QCOMPARE(taille(), QPoint(4, 3));
        QVERIFY(editeur.DonnerAttributsCellule());
        editeur.TableCellAttrs.Width = 50;
        editeur.TableCellAttrs.WidthInPercent = true;
        editeur.TableCellAttrs.VAlign = 1;
        editeur.AppliquerAttributsCellule();
        VERIFIER_SOURCE(editeur, QStringLiteral("<td width=\"50%\" valign=\"top\">a b</td>"));
    }

    // A right click on selected text outside any table, then one in a cell, made on the view as
    // the user makes them: the menu shows the clipboard's and the table's items as the place allows.
    void menuContextuel()
    {
        Fenetre fenetre;
        EditeurWeb& editeur = *fenetre.editeur;
        BarreEditeurHtml& barre = *fenetre.barre;
        QVERIFY(
            montrerSource(fenetre, QStringLiteral("<html><body><p>dehors</p><table><tbody><tr><td>dedans</td>"
                                                  "</tr></tbody></table></body></html>")));
        const QList<QAction*> tableau = {
            barre.menuItemInsererUneLigne,   barre.menuItemInsererUneColonne,
            barre.menuItemSupprimerUneLigne, barre.menuItemSupprimerUneColonne,
            barre.menuItemScinderLaCellule,  barre.menuItemFusionnerLesCellules,
            barre.menuItemProprietesTableau, barre.menuItemProprietesDeLaCellule};
        QMenu& menu = *barre.popupMenuAfficheurWeb;
        QWidget* vue = vueDe(editeur).focusProxy();
        const auto clicDroit = [&](const QPoint& point) {
            QTest::mousePress(vue, Qt::RightButton, {}, point);
            QTest::mouseRelease(vue, Qt::RightButton, {}, point);
            return QTest::qWaitFor([&menu] { return menu.isVisible(); }, AttenteMs) && synchroniser(editeur);
        };

        // "dehors" selected as a user selects it: a click after its last letter, then Shift+Home.
        const QPoint finDehors = finDeTexte(editeur, QStringLiteral("p"));
        QVERIFY(!finDehors.isNull());
        QTest::mouseClick(vue, Qt::LeftButton, {}, finDehors);
        QTest::keyClick(vue, Qt::Key_Home, Qt::ShiftModifier);
        QTRY_VERIFY_WITH_TIMEOUT(synchroniser(editeur) && editeur.Possible(EditeurHtml::Commande::Copier),
                                 AttenteMs);
        QVERIFY(clicDroit(milieuDeTexte(editeur, QStringLiteral("p"))));
        QVERIFY(barre.menuItemInsererUnTableau->isEnabled());
        QVERIFY(barre.Copier1->isEnabled());
        for (QAction* action : tableau)
            QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
        QTest::keyClick(&menu, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!menu.isVisible(), AttenteMs);

        // In the cell the right click leaves a caret there.
        QVERIFY(clicDroit(milieuDeTexte(editeur, QStringLiteral("td"))));
        QVERIFY(editeur.CelluleSelectionnee());
        QVERIFY(!barre.Copier1->isEnabled());
        for (QAction* action : tableau)
            QVERIFY2(action->isEnabled(), qPrintable(action->text()));
        QTest::keyClick(&menu, Qt::Key_Escape);
    }

    void lienParLaBarre_data()
    {
        QTest::addColumn<bool>("mot");
        QTest::addColumn<QString>("attendu");
        // What typing " today" next makes of it (empty: not typed).
        QTest::addColumn<QString>("suite");
        QTest::newRow("caret alone: the address is the text")
            << false
            << "<p>Read our news:<a href=\"http://www.example.com/news\">http://www.example.com/news</a></p>"
            << "<p>Read our news:<a "
               "href=\"http://www.example.com/news\">http://www.example.com/news</a>&nbsp;"
               "today</p>";
        QTest::newRow("a word selected: the word is the text")
            << true << "<p>Read our <a href=\"http://www.example.com/news\">news</a></p>" << QString();
    }

    // Typed into the editor, then "Insert link" pressed on the toolbar and an address typed into the
    // dialog it opens: with the caret alone the address becomes the link's text at the caret, with a
    // word selected the word becomes the link.
    void lienParLaBarre()
    {
        QFETCH(bool, mot);
        QFETCH(QString, attendu);
        QFETCH(QString, suite);
        Fenetre fenetre;
        EditeurWeb& editeur = *fenetre.editeur;
        BarreEditeurHtml& barre = *fenetre.barre;
        QVERIFY(montrerSource(fenetre, QStringLiteral("<html><body><p>Read our</p></body></html>")));
        QWidget* vue = vueDe(editeur).focusProxy();
        const QPoint fin = finDeTexte(editeur, QStringLiteral("p"));
        QVERIFY(!fin.isNull());
        QTest::mouseClick(vue, Qt::LeftButton, {}, fin);
        QTest::keyClicks(vue, mot ? QStringLiteral(" news") : QStringLiteral(" news:"));
        if (mot)
            QTest::keyClick(vue, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY_WITH_TIMEOUT(synchroniser(editeur) &&
                                     editeur.DonnerSource().contains(QStringLiteral("Read our news")) &&
                                     editeur.Possible(EditeurHtml::Commande::Copier) == mot,
                                 AttenteMs);

        QString champVu;
        bool vu = false;
        bool expire = false;
        QuandDialogue<QInputDialog>(
            [&](QInputDialog& dialogue) {
                vu = true;
                auto* champ = dialogue.findChild<QLineEdit*>();
                QVERIFY(champ && champ->isVisible());
                champVu = champ->text();
                champ->setFocus();
                QTest::keyClick(champ, Qt::Key_End);
                QTest::keyClicks(champ, QStringLiteral("www.example.com/news"));
                QVERIFY(dialogue.grab().save(
                    dossierCaptures() +
                    QStringLiteral("/html-editor-link-dialog-%1.png").arg(mot ? u"word" : u"caret")));
                QPushButton* ok = dialogue.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
                QVERIFY(ok && ok->isVisible() && ok->isEnabled());
                QTest::mouseClick(ok, Qt::LeftButton);
            },
            &expire, AttenteMs);
        QToolButton* lien = barre.bpInsererLien;
        QVERIFY(lien->isVisible() && lien->isEnabled());
        QCOMPARE(lien->toolTip(), QStringLiteral("Insert link"));
        QTest::mouseClick(lien, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(vu, AttenteMs);
        QVERIFY(!expire);
        QCOMPARE(champVu, QStringLiteral("http://"));
        QTRY_VERIFY2_WITH_TIMEOUT(synchroniser(editeur) && editeur.DonnerSource().contains(attendu),
                                  qPrintable(editeur.DonnerSource()), AttenteMs);
        QCOMPARE(editeur.DonnerSource().count(QStringLiteral("<a ")), 1);
        QVERIFY(editeur.Modifie());
        // The link as the view shows it: underlined in the link colour.
        QTRY_VERIFY_WITH_TIMEOUT(
            appeler(editeur,
                    QStringLiteral("getComputedStyle(document.querySelector('a')).textDecorationLine"))
                .toString()
                .contains(QStringLiteral("underline")),
            AttenteMs);
        QVERIFY(fenetre.cadre.grab().save(
            dossierCaptures() + QStringLiteral("/html-editor-link-%1.png").arg(mot ? u"word" : u"caret")));
        if (suite.isEmpty())
            return;
        // The caret follows the new link: typing goes after it and leaves it whole.
        QTest::keyClicks(vue, QStringLiteral(" today"));
        QTRY_VERIFY2_WITH_TIMEOUT(synchroniser(editeur) && editeur.DonnerSource().contains(suite),
                                  qPrintable(editeur.DonnerSource()), AttenteMs);
        QVERIFY(fenetre.cadre.grab().save(dossierCaptures() +
                                          QStringLiteral("/html-editor-link-caret-typed.png")));
    }

    // The font and size lists and the colour button of the toolbar, used with the mouse and keys
    // on the selected text.
    void policeEtTaille()
    {
        Fenetre fenetre;
        EditeurWeb& editeur = *fenetre.editeur;
        BarreEditeurHtml& barre = *fenetre.barre;
        barre.policeParDefaut = [] { return QStringLiteral("Liberation Serif"); };
        fenetre.cadre.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fenetre.cadre));
        QVERIFY(charger(editeur, m_lettre));
        fenetre.cadre.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&fenetre.cadre));
        QVERIFY(placer(editeur, QStringLiteral("p.intro")));
        QCOMPARE(barre.cbSelectFont->itemText(4), QStringLiteral("Verdana"));
        ChoisirDansListe(barre.cbSelectFont, 4);
        VERIFIER_SOURCE(editeur, QStringLiteral("<font face=\"Verdana\">Voici"));
        QCOMPARE(barre.cbSelectFont->itemText(0), QString::fromLatin1(BarreEditeurHtml::PoliceDefaut));
        ChoisirDansListe(barre.cbSelectFont, 0);
        VERIFIER_SOURCE(editeur, QStringLiteral("<font face=\"Liberation Serif\">Voici"));
        QCOMPARE(barre.cbFontSize->itemText(7), QStringLiteral("36"));
        ChoisirDansListe(barre.cbFontSize, 7);
        VERIFIER_SOURCE(editeur, QStringLiteral("size=\"7\""));
        // "Default" is size 3, the document's own: the larger size goes.
        ChoisirDansListe(barre.cbFontSize, 0);
        QVERIFY(synchroniser(editeur));
        QVERIFY(!editeur.DonnerSource().contains(QStringLiteral("size=\"7\"")));
        barre.choisirCouleur = [](const QColor&) { return QColor(0xff, 0x00, 0x00); };
        QVERIFY(barre.bpFontColor->isVisible());
        QTest::mouseClick(barre.bpFontColor, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(synchroniser(editeur) && editeur.CouleurTexte() == QColor(0xff, 0x00, 0x00),
                                 AttenteMs);
        VERIFIER_SOURCE(editeur, QStringLiteral("color=\"#ff0000\""));
        QVERIFY(fenetre.cadre.grab().save(dossierCaptures() +
                                          QStringLiteral("/html-editor-font-size-colour.png")));
    }

    // A field pasted at the caret; the clipboard keeps the tag.
    void champColle()
    {
        Fenetre fenetre;
        fenetre.cadre.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fenetre.cadre));
        QVERIFY(charger(*fenetre.editeur, m_lettre));
        fenetre.editeur->setFocus();
        QVERIFY(placer(*fenetre.editeur, QStringLiteral("h1"), 0, true));
        QApplication::clipboard()->setText(QStringLiteral("[Ville]"));
        fenetre.editeur->Executer(EditeurHtml::Commande::Coller);
        QTRY_VERIFY_WITH_TIMEOUT(synchroniser(*fenetre.editeur) && fenetre.editeur->DonnerSource().contains(
                                                                       QStringLiteral("[Nom],[Ville]</h1>")),
                                 AttenteMs);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("[Ville]"));
        QVERIFY(fenetre.editeur->Modifie());
    }

    // Calls made while documents load are for the last one asked: they wait for its script, also
    // when a second load starts before the first one's end or at the very moment it ends.
    void chargementsSuccessifs_data()
    {
        QTest::addColumn<int>("second");
        QTest::newRow("one load, called at once") << 0;
        QTest::newRow("second load before the first ended") << 1;
        QTest::newRow("second load when the first ended") << 2;
    }
    void chargementsSuccessifs()
    {
        QFETCH(int, second);
        const QString premier = m_dossier.filePath(QStringLiteral("premier.html"));
        const QString dernier = m_dossier.filePath(QStringLiteral("dernier.html"));
        QVERIFY(EcrireTexteUtf8(premier, QStringLiteral("<html><body><p>first body</p></body></html>")));
        QVERIFY(EcrireTexteUtf8(dernier, QStringLiteral("<html><body><p>last body</p></body></html>")));
        EditeurWeb editeur;
        QWebEngineView* vue = &vueDe(editeur);
        // Connected after the editor's own handler: runs once the first ready question is asked.
        bool relance = false;
        if (second == 2)
            connect(vue, &QWebEngineView::loadFinished, &editeur, [&] {
                if (!std::exchange(relance, true))
                    editeur.ChargerFichier(dernier);
            });
        editeur.ChargerFichier(premier);
        if (second == 1)
            editeur.ChargerFichier(dernier);
        if (second == 2)
            QTRY_VERIFY_WITH_TIMEOUT(relance, AttenteMs);
        QVERIFY(synchroniser(editeur));
        const std::optional<QString> source = editeur.LireSource();
        QVERIFY(source.has_value());
        QVERIFY2(source->contains(second == 0 ? QStringLiteral("first body") : QStringLiteral("last body")),
                 qPrintable(*source));
        QVERIFY(!editeur.Occupe());
        QVERIFY(!editeur.Modifie());
        // The editor's script answers in the document shown.
        QVERIFY(placer(editeur, QStringLiteral("p"), 0, true));
        QCOMPARE(appeler(editeur, QStringLiteral("document.body.textContent.trim()")).toString(),
                 second == 0 ? QStringLiteral("first body") : QStringLiteral("last body"));
    }

    // What the page does at a load's end (it reads the source) is answered at once, not after the
    // time-out; an editor with no document answers nothing rather than an empty source.
    void appelAlaFinDuChargement()
    {
        EditeurWeb editeur;
        QVERIFY(!editeur.LireSource().has_value());
        QString lue;
        qint64 dureeMs = -1;
        connect(&editeur, &EditeurHtml::ChargementTermine, &editeur, [&] {
            const DureeHorsFileAttente duree;
            lue = editeur.LireSource().value_or(QStringLiteral("no answer"));
            dureeMs = duree.Ms();
        });
        QVERIFY(charger(editeur, m_lettre));
        QVERIFY(dureeMs >= 0);
        QVERIFY2(dureeMs < EditeurWeb::DelaiMs / 2, qPrintable(QString::number(dureeMs)));
        QCOMPARE(lue, sourceInitiale());
    }

    // Keys typed into the document reach the program unasked: the script's reports carry the
    // typed text and the modified mark without the program asking the editor anything.
    void saisieRapporteeSansDemande()
    {
        Fenetre fenetre;
        EditeurWeb& editeur = *fenetre.editeur;
        fenetre.cadre.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fenetre.cadre));
        QVERIFY(charger(editeur, m_lettre));
        const QPoint point = finDeTexte(editeur, QStringLiteral("p.intro"));
        QVERIFY(!point.isNull());
        QVERIFY(!editeur.Modifie());
        fenetre.cadre.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&fenetre.cadre));
        QSignalSpy etats(&editeur, &EditeurWeb::EtatRecu);
        QWidget* vue = vueDe(editeur).focusProxy();
        QTest::mouseClick(vue, Qt::LeftButton, {}, point);
        QTest::keyClicks(vue, QStringLiteral(" Zanzibar"));
        QTRY_VERIFY2_WITH_TIMEOUT(editeur.DonnerSource().contains(QStringLiteral("Zanzibar</p>")),
                                  qPrintable(editeur.DonnerSource()), AttenteMs);
        QVERIFY(editeur.Modifie());
        QVERIFY(etats.count() > 0);
        // Typed once, where the click put the caret.
        QCOMPARE(editeur.DonnerSource().count(QStringLiteral("Zanzibar")), 1);
    }

    // Typing, then a click on another field: the editor signals its focus-out with a state that holds
    // everything typed (the page saves the body from it). Keys reach the document apart from the
    // scripts: on a busy machine the last ones may come after the first exit's answer, and the exit
    // goes again with them (next case); the last exit holds them.
    void sortieApresSaisie()
    {
        Fenetre fenetre;
        EditeurWeb& editeur = *fenetre.editeur;
        auto* champ = new QLineEdit;
        const QPoint point = montrerAvecChamp(fenetre, champ);
        QVERIFY(!point.isNull());
        QString sourceALaSortie;
        bool modifieALaSortie = false;
        connect(&editeur, &EditeurHtml::Sortie, &editeur, [&] {
            sourceALaSortie = editeur.DonnerSource();
            modifieALaSortie = editeur.Modifie();
        });
        AttenteSurSignaux sortie(
            [&] { return sourceALaSortie.contains(QStringLiteral("Tombouctou</p>")) && modifieALaSortie; });
        sortie.Sur(&editeur, &EditeurHtml::Sortie);
        QWidget* vue = vueDe(editeur).focusProxy();
        QTest::mouseClick(vue, Qt::LeftButton, {}, point);
        QTest::keyClicks(vue, QStringLiteral(" Tombouctou"));
        // No wait for a report between the last key and the click out.
        QTest::mouseClick(champ, Qt::LeftButton);
        QVERIFY(champ->hasFocus());
        QVERIFY2(sortie.Attendre(AttenteMs), qPrintable(sourceALaSortie));
    }

    // A key that reaches the document only after the exit's answer (keys go to the browser apart
    // from the scripts) makes the exit go again, with the state that holds it; while the focus is
    // back in the view, a change is no exit.
    void sortieApresSaisieTardive()
    {
        Fenetre fenetre;
        EditeurWeb& editeur = *fenetre.editeur;
        auto* champ = new QLineEdit;
        const QPoint point = montrerAvecChamp(fenetre, champ);
        QVERIFY(!point.isNull());
        QStringList sources;
        connect(&editeur, &EditeurHtml::Sortie, &editeur, [&] { sources << editeur.DonnerSource(); });
        QWidget* vue = vueDe(editeur).focusProxy();
        QTest::mouseClick(vue, Qt::LeftButton, {}, point);
        QTest::keyClicks(vue, QStringLiteral(" Tombouctou"));
        QVERIFY(AttendreParAllersRetours(
            editeur, [&] { return editeur.DonnerSource().contains(QStringLiteral("Tombouctou</p>")); },
            AttenteMs));
        QTest::mouseClick(champ, Qt::LeftButton);
        QVERIFY(champ->hasFocus());
        AttenteSurSignaux premiere([&] { return sources.size() == 1; });
        QVERIFY(premiere.Sur(&editeur, &EditeurHtml::Sortie).Attendre(AttenteMs));

        // The late key, as the document gets it.
        editeur.Appeler(QStringLiteral("document.execCommand('insertText', false, ' Gao')"));
        AttenteSurSignaux seconde([&] { return sources.size() == 2; });
        QVERIFY(seconde.Sur(&editeur, &EditeurHtml::Sortie).Attendre(AttenteMs));
        QVERIFY2(sources.last().contains(QStringLiteral("Tombouctou Gao</p>")), qPrintable(sources.last()));

        QTest::mouseClick(vue, Qt::LeftButton, {}, finDeTexte(editeur, QStringLiteral("p.intro")));
        QVERIFY(vue->hasFocus());
        QTest::keyClicks(vue, QStringLiteral(" Mopti"));
        QVERIFY(AttendreParAllersRetours(
            editeur, [&] { return editeur.DonnerSource().contains(QStringLiteral("Gao Mopti</p>")); },
            AttenteMs));
        QCOMPARE(sources.size(), 2);
    }

    // The editor with its toolbar and the newsletter (saved when EMAIL_CAPTURES_DIR is set).
    void capture()
    {
        Fenetre fenetre;
        fenetre.cadre.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fenetre.cadre));
        QVERIFY(charger(*fenetre.editeur, m_lettre));
        // The pictures are drawn once loaded: wait for the logo's blue in the view.
        const auto bleus = [&fenetre] {
            const QImage image = fenetre.cadre.grab().toImage();
            int n = 0;
            for (int y = 0; y < image.height(); y += 2)
                for (int x = 0; x < image.width(); x += 2)
                    n += image.pixelColor(x, y) == QColor(0x1f, 0x4e, 0x79);
            return n;
        };
        QTRY_VERIFY_WITH_TIMEOUT(bleus() > 500, AttenteMs);
        const QString dossier = qEnvironmentVariable("EMAIL_CAPTURES_DIR");
        if (!dossier.isEmpty()) {
            QDir().mkpath(dossier);
            QVERIFY(fenetre.cadre.grab().save(dossier + QStringLiteral("/html-editor.png")));
        }
    }

    // Started by root without the sandbox switch, as a container or a fresh machine starts it,
    // the program's own way of starting the web engine lets the editor load and answer, with a
    // line in the log.
    void demarreEnRoot()
    {
        if (::geteuid() != 0)
            QSKIP("Needs root: the web engine refuses its sandbox only there.");
        QProcess enfant;
        QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
        environnement.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
        environnement.insert(QStringLiteral("EMAIL_TEST_EDITEUR_ENFANT"), QStringLiteral("1"));
        enfant.setProcessEnvironment(environnement);
        enfant.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(enfant.waitForFinished(AttenteMs * 3));
        const QByteArray sortie = enfant.readAllStandardOutput();
        const QByteArray journal = enfant.readAllStandardError();
        QCOMPARE(enfant.exitStatus(), QProcess::NormalExit);
        QVERIFY2(enfant.exitCode() == 0, journal.constData());
        QCOMPARE(sortie.trimmed(), QByteArray("racine"));
        QVERIFY2(
            journal.contains("Running as root: the web engine (HTML editor and previews) runs without its "
                             "sandbox."),
            journal.constData());
    }
};

// The child of demarreEnRoot: started as the program starts, the editor loads a body and prints
// what the browser holds of it.
int editeurEnfant(int argc, char* argv[])
{
    ApplicationEmail::PreparerMoteurWeb();
    ApplicationEmail application(argc, argv);
    EditeurWeb editeur;
    editeur.resize(400, 300);
    editeur.show();
    QObject::connect(&editeur, &EditeurHtml::ChargementTermine, &application, [&editeur, &application] {
        editeur.Appeler(QStringLiteral("document.body.textContent"), [&application](const QVariant& texte) {
            std::puts(qPrintable(texte.toString()));
            std::fflush(stdout);
            application.exit(texte.isValid() ? 0 : 2);
        });
    });
    QObject::connect(&editeur, &EditeurHtml::DelaiDepasse, &application,
                     [&application] { application.exit(3); });
    editeur.DefinirSource(QStringLiteral("<p>racine</p>"));
    return application.exec();
}

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsSet("EMAIL_TEST_EDITEUR_ENFANT"))
        return editeurEnfant(argc, argv);
    // As QTEST_MAIN does for a widgets suite.
    QApplication application(argc, argv);
    application.setAttribute(Qt::AA_Use96Dpi, true);
    QTEST_SET_MAIN_SOURCE_PATH
    tst_EditeurWeb suite;
    return QTest::qExec(&suite, argc, argv);
}
#include "tst_EditeurWeb.moc"
