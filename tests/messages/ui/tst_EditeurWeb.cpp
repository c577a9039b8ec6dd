// ctest-labels: webengine
#include "core/FileFct.h"
#include "messages/AnalyseurHtml.h"
#include "messages/CorpsHtml.h"
#include "messages/SerialiseurHtml.h"
#include "messages/ui/BarreEditeurHtml.h"
#include "messages/ui/EditeurWeb.h"
#include "messages/ui/TfAjoutModificationTableau.h"
#include "messages/ui/TfProprieteCellule.h"
#include "shell/VueWeb.h"
#include "support/QuandVisible.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <functional>
#include <utility>

// The source holds the text; the whole source is shown when it does not.
#define VERIFIER_SOURCE(editeur, texte)                                                                      \
    do {                                                                                                     \
        const QString source_ = (editeur).DonnerSource();                                                    \
        QVERIFY2(source_.contains(texte), qPrintable(source_));                                              \
    } while (false)

namespace {

constexpr int AttenteMs = 60000;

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
        QSignalSpy fin(&editeur, &EditeurHtml::ChargementTermine);
        editeur.ChargerFichier(chemin);
        return fin.wait(AttenteMs) && !editeur.Occupe();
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
        QVERIFY(editeur.Placer(QStringLiteral("td.pied")));
        editeur.Executer(EditeurHtml::Commande::Gras);
        QVERIFY(editeur.Modifie());
        QVERIFY(editeur.Placer(QStringLiteral("p.intro")));
        editeur.Executer(EditeurHtml::Commande::DialogueLien);

        QVERIFY(editeur.Placer(QStringLiteral("td.fin"), 0, true));
        TfAjoutModificationTableau tableau;
        tableau.choisirCouleur = [](const QColor&) { return QColor(0x33, 0x66, 0x99); };
        QuandVisible(tableau, [&tableau] {
            tableau.edNbColonnes->setValue(3);
            tableau.edEpaisseurBordure->setValue(1);
            tableau.bpChangeCouleurBordure->click();
            tableau.accept();
        });
        tableau.InsererTableau(editeur);
        QVERIFY(editeur.Placer(QStringLiteral("td.fin table td"), 1));
        QVERIFY(editeur.CelluleSelectionnee());
        TfProprieteCellule cellule;
        cellule.choisirCouleur = [](const QColor&) { return QColor(Qt::yellow); };
        QuandVisible(cellule, [&cellule] {
            cellule.bpChangeCouleurFond->click();
            cellule.accept();
        });
        cellule.ModifierCellule(editeur);

        const QString source = editeur.DonnerSource();
        const QString enregistre = m_dossier.filePath(QStringLiteral("enregistre.html"));
        QVERIFY(EcrireFichierTexte(enregistre, source));
        QFile attendu(QStringLiteral(EMAIL_TEST_DATA) + QStringLiteral("/editeur/lettre-modifiee.html"));
        QVERIFY(attendu.open(QIODevice::ReadOnly));
        QFile ecrit(enregistre);
        QVERIFY(ecrit.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLatin1(ecrit.readAll()), QString::fromLatin1(attendu.readAll()));
    }

    // A picture from the file's folder is shown by its address and written back relative to it.
    void imageInseree()
    {
        EditeurWeb editeur;
        const QString image = m_dossier.filePath(QStringLiteral("images/produit un.png"));
        editeur.demanderImage = [image] { return image; };
        QVERIFY(charger(editeur, m_lettre));
        QVERIFY(editeur.Placer(QStringLiteral("td.pied"), 0, true));
        editeur.Executer(EditeurHtml::Commande::DialogueImage);
        const QString adresse = CorpsHtml::AdresseObjet(image);
        QVERIFY2(editeur.DonnerImages().contains(adresse), qPrintable(editeur.DonnerImages().join(u'|')));
        const QString ecrit =
            CorpsHtml::RelativiserReferences(editeur.DonnerSource(), editeur.DonnerImages(), m_lettre);
        QCOMPARE(ecrit.count(QStringLiteral("src=\"images/produit%20un.png\"")), 1);
        QCOMPARE(ecrit.count(QStringLiteral("src=\"images/produit un.png\"")), 1);
        QVERIFY(!ecrit.contains(QStringLiteral("file:")));
    }

    void annulerRefaire()
    {
        EditeurWeb editeur;
        QVERIFY(charger(editeur, m_lettre));
        const QString initiale = editeur.DonnerSource();
        QVERIFY(editeur.Placer(QStringLiteral("p.intro")));
        editeur.Executer(EditeurHtml::Commande::Italique);
        const QString italique = editeur.DonnerSource();
        QVERIFY(italique.contains(QStringLiteral("<p class=\"intro\"><i>Voici")));
        QVERIFY(editeur.Placer(QStringLiteral("td.pied"), 0, true));
        editeur.TableAttrs = {};
        editeur.InsererTableau(1, 1, {});
        const QString avecTableau = editeur.DonnerSource();
        QVERIFY(avecTableau != italique);

        editeur.Executer(EditeurHtml::Commande::Annuler);
        QCOMPARE(editeur.DonnerSource(), italique);
        editeur.Executer(EditeurHtml::Commande::Annuler);
        QCOMPARE(editeur.DonnerSource(), initiale);
        editeur.Executer(EditeurHtml::Commande::Refaire);
        QCOMPARE(editeur.DonnerSource(), italique);
        editeur.Executer(EditeurHtml::Commande::Refaire);
        QCOMPARE(editeur.DonnerSource(), avecTableau);
    }

    void commandesDeTableau()
    {
        EditeurWeb editeur;
        QVERIFY(charger(editeur, m_lettre));
        editeur.DefinirSource(
            QStringLiteral("<html><body><p>x</p><table border=\"1\"><tbody><tr><td>a</td><td>b</td>"
                           "</tr><tr><td>c</td><td>d</td></tr></tbody></table></body></html>"));
        QVERIFY(!editeur.Occupe());
        QVERIFY(editeur.Placer(QStringLiteral("td"), 0));
        const auto taille = [&editeur] {
            int lignes = 0;
            int colonnes = 0;
            QString titre;
            editeur.DonnerInfosTableau(lignes, colonnes, titre);
            return QPoint(colonnes, lignes);
        };
        QCOMPARE(taille(), QPoint(2, 2));
        editeur.Executer(EditeurHtml::Commande::InsererLigne);
        QCOMPARE(taille(), QPoint(2, 3));
        QVERIFY(editeur.Placer(QStringLiteral("td"), 1));
        editeur.Executer(EditeurHtml::Commande::InsererColonne);
        QCOMPARE(taille(), QPoint(3, 3));
        // The new column is the third, the new row the second.
        QVERIFY(editeur.Placer(QStringLiteral("td"), 2));
        editeur.Executer(EditeurHtml::Commande::SupprimerColonne);
        QVERIFY(editeur.Placer(QStringLiteral("tr:nth-child(2) td")));
        editeur.Executer(EditeurHtml::Commande::SupprimerLigne);
        QCOMPARE(taille(), QPoint(2, 2));
        VERIFIER_SOURCE(
            editeur,
            QStringLiteral(
                "<td>a</td>\n          <td>b</td>\n        </tr>\n        <tr>\n          <td>c</td>"));
        QVERIFY(editeur.Placer(QStringLiteral("td"), 0));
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

    void menuContextuel()
    {
        Fenetre fenetre;
        QVERIFY(charger(*fenetre.editeur, m_lettre));
        fenetre.editeur->DefinirSource(QStringLiteral(
            "<html><body><p>dehors</p><table><tbody><tr><td>dedans</td></tr></tbody></table></body></html>"));
        BarreEditeurHtml& barre = *fenetre.barre;
        const QList<QAction*> tableau = {
            barre.menuItemInsererUneLigne,   barre.menuItemInsererUneColonne,
            barre.menuItemSupprimerUneLigne, barre.menuItemSupprimerUneColonne,
            barre.menuItemScinderLaCellule,  barre.menuItemFusionnerLesCellules,
            barre.menuItemProprietesTableau, barre.menuItemProprietesDeLaCellule};
        QVERIFY(fenetre.editeur->Placer(QStringLiteral("p")));
        barre.popupMenuAfficheurWebPopup();
        QVERIFY(barre.menuItemInsererUnTableau->isEnabled());
        QVERIFY(barre.Copier1->isEnabled());
        for (QAction* action : tableau)
            QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
        QVERIFY(fenetre.editeur->Placer(QStringLiteral("td"), 0, true));
        barre.popupMenuAfficheurWebPopup();
        QVERIFY(!barre.Copier1->isEnabled());
        for (QAction* action : tableau)
            QVERIFY2(action->isEnabled(), qPrintable(action->text()));
    }

    void policeEtTaille()
    {
        EditeurWeb editeur;
        BarreEditeurHtml barre(editeur, nullptr);
        barre.policeParDefaut = [] { return QStringLiteral("Liberation Serif"); };
        QVERIFY(charger(editeur, m_lettre));
        QVERIFY(editeur.Placer(QStringLiteral("p.intro")));
        barre.cbSelectFontChange(QStringLiteral("Verdana"));
        VERIFIER_SOURCE(editeur, QStringLiteral("<font face=\"Verdana\">Voici"));
        barre.cbSelectFontChange(QString::fromLatin1(BarreEditeurHtml::PoliceDefaut));
        VERIFIER_SOURCE(editeur, QStringLiteral("<font face=\"Liberation Serif\">Voici"));
        barre.cbFontSizeChange(7);
        VERIFIER_SOURCE(editeur, QStringLiteral("size=\"7\""));
        // "Default" is size 3, the document's own: the larger size goes.
        barre.cbFontSizeChange(0);
        QVERIFY(!editeur.DonnerSource().contains(QStringLiteral("size=\"7\"")));
        barre.choisirCouleur = [](const QColor&) { return QColor(0xff, 0x00, 0x00); };
        barre.bpFontColorClick();
        QCOMPARE(editeur.CouleurTexte(), QColor(0xff, 0x00, 0x00));
        VERIFIER_SOURCE(editeur, QStringLiteral("color=\"#ff0000\""));
    }

    // A field pasted at the caret; the clipboard keeps the tag.
    void champColle()
    {
        Fenetre fenetre;
        fenetre.cadre.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fenetre.cadre));
        QVERIFY(charger(*fenetre.editeur, m_lettre));
        fenetre.editeur->setFocus();
        QVERIFY(fenetre.editeur->Placer(QStringLiteral("h1"), 0, true));
        QApplication::clipboard()->setText(QStringLiteral("[Ville]"));
        fenetre.editeur->Executer(EditeurHtml::Commande::Coller);
        QTRY_VERIFY_WITH_TIMEOUT(
            fenetre.editeur->DonnerSource().contains(QStringLiteral("[Nom],[Ville]</h1>")), AttenteMs);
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
        auto* vue = editeur.findChild<QWebEngineView*>();
        QVERIFY(vue);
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
        const std::optional<QString> source = editeur.LireSource();
        QVERIFY(source.has_value());
        QVERIFY2(source->contains(second == 0 ? QStringLiteral("first body") : QStringLiteral("last body")),
                 qPrintable(*source));
        QVERIFY(!editeur.Occupe());
        QVERIFY(!editeur.Modifie());
        // The editor's script answers in the document shown.
        QVERIFY(editeur.Placer(QStringLiteral("p"), 0, true));
        QCOMPARE(editeur.Appeler(QStringLiteral("document.body.textContent.trim()")).toString(),
                 second == 0 ? QStringLiteral("first body") : QStringLiteral("last body"));
    }

    // What the page does at a load's end (it reads the source) is answered at once, not after the
    // time-out; an editor with no document answers nothing rather than an empty source.
    void appelAlaFinDuChargement()
    {
        EditeurWeb editeur;
        QVERIFY(!editeur.LireSource().has_value());
        QString lue;
        QElapsedTimer duree;
        connect(&editeur, &EditeurHtml::ChargementTermine, &editeur, [&] {
            duree.start();
            lue = editeur.LireSource().value_or(QStringLiteral("no answer"));
        });
        QVERIFY(charger(editeur, m_lettre));
        QVERIFY(duree.isValid());
        QVERIFY2(duree.elapsed() < EditeurWeb::DelaiMs / 2, qPrintable(QString::number(duree.elapsed())));
        QCOMPARE(lue, sourceInitiale());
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
};

QTEST_MAIN(tst_EditeurWeb)
#include "tst_EditeurWeb.moc"
