/*
 * Edits an attachment path in one of two forms: a single file for all recipients, or a start
 * folder, optional sub-folder and file name that may hold [column] tags. DecomposerChemin splits a
 * stored text over the four edits and ComposerChemin joins them again, both through
 * CheminPieceJointe. The radio button decides which rows show and which form is composed. In the
 * per-recipient form, each change to its three edits merges the path with the first recipient's
 * values and reports the result under the fields. OK trims and checks the edits, then lets the
 * enregistrer callback save before the dialog closes.
 */
#include "messages/ui/TfAjoutPieceJointe.h"
#include "shell/ApplicationEmail.h"

#include "core/BoiteMessage.h"
#include "database/TdmProg.h"
#include "database/dataset/DataSet.h"
#include "messages/CheminPieceJointe.h"
#include "messages/FusionChamps.h"
#include "shell/SelectDir.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

const QString TexteChampVide = QStringLiteral("Field empty");

} // namespace

TfAjoutPieceJointe::TfAjoutPieceJointe(QWidget* parent) : DialogueOkAnnuler(parent)
{
    setObjectName(QStringLiteral("fAjoutPieceJointe"));
    setWindowTitle(QStringLiteral("Attach file"));
    auto* disposition = new QVBoxLayout(this);
    auto* groupe = new QGroupBox(QStringLiteral("Attach file type"));
    groupe->setObjectName(QStringLiteral("radioGroupTypePieceJointes"));
    auto* dispositionGroupe = new QVBoxLayout(groupe);
    radioPourTous = new QRadioButton(QStringLiteral("Attach file for all recipients"));
    radioParDestinataire = new QRadioButton(QStringLiteral("Attach file per recipient"));
    dispositionGroupe->addWidget(radioPourTous);
    dispositionGroupe->addWidget(radioParDestinataire);
    disposition->addWidget(groupe);

    auto* grille = new QGridLayout;
    const auto edit = [](const QString& nom) {
        auto* e = new QLineEdit;
        e->setObjectName(nom);
        return e;
    };
    edCheminFichierPieceJointe = edit(QStringLiteral("edCheminFichierPieceJointe"));
    edDebutRepPieceJointe = edit(QStringLiteral("edDebutRepPieceJointe"));
    edSuiteRepPieceJointe = edit(QStringLiteral("edSuiteRepPieceJointe"));
    edNomPieceJointe = edit(QStringLiteral("edNomPieceJointe"));
    cbChampSuiteRepPieceJointe = new QComboBox;
    cbChampNomPieceJointe = new QComboBox;
    auto* choixFichier = new QPushButton(QStringLiteral("..."));
    auto* choixDossier = new QPushButton(QStringLiteral("..."));
    const auto boutonChamp = [](const QString& texte, const QString& bulle) {
        auto* b = new QPushButton(texte);
        b->setToolTip(bulle);
        return b;
    };
    auto* ajoutSuite = boutonChamp(QStringLiteral("+"), QStringLiteral("Ajout du champ"));
    auto* retraitSuite = boutonChamp(QStringLiteral("-"), QStringLiteral("Suppression du dernier champ"));
    auto* ajoutNom = boutonChamp(QStringLiteral("+"), QStringLiteral("Ajout du champ"));
    auto* retraitNom = boutonChamp(QStringLiteral("-"), QStringLiteral("Suppression du dernier champ"));

    auto* libelleChemin = new QLabel(QStringLiteral("Attach file folder"));
    grille->addWidget(libelleChemin, 0, 0);
    grille->addWidget(edCheminFichierPieceJointe, 0, 1, 1, 3);
    grille->addWidget(choixFichier, 0, 4);
    // The widgets shown only while radioPourTous is checked. A widget added to this row has to
    // join the list, or it stays visible in both forms.
    m_lignePourTous = {libelleChemin, edCheminFichierPieceJointe, choixFichier};

    auto* libelleDebut = new QLabel(QStringLiteral("Attach file starting path"));
    auto* libelleSuite = new QLabel(QStringLiteral("Attach file ending path"));
    auto* libelleChampSuite = new QLabel(QStringLiteral("Field"));
    auto* libelleNom = new QLabel(QStringLiteral("Name of the file attached"));
    auto* libelleChampNom = new QLabel(QStringLiteral("Field"));
    grille->addWidget(libelleDebut, 1, 0);
    grille->addWidget(edDebutRepPieceJointe, 1, 1, 1, 3);
    grille->addWidget(choixDossier, 1, 4);
    grille->addWidget(libelleSuite, 2, 0);
    grille->addWidget(edSuiteRepPieceJointe, 2, 1, 1, 3);
    grille->addWidget(libelleChampSuite, 3, 0);
    grille->addWidget(cbChampSuiteRepPieceJointe, 3, 1);
    grille->addWidget(ajoutSuite, 3, 2);
    grille->addWidget(retraitSuite, 3, 3);
    grille->addWidget(libelleNom, 4, 0);
    grille->addWidget(edNomPieceJointe, 4, 1, 1, 3);
    grille->addWidget(libelleChampNom, 5, 0);
    grille->addWidget(cbChampNomPieceJointe, 5, 1);
    grille->addWidget(ajoutNom, 5, 2);
    grille->addWidget(retraitNom, 5, 3);
    // The counterpart for the per-recipient form, labels and buttons included, since
    // radioGroupTypePieceJointesClick hides and shows widgets one by one and not the layout rows.
    m_lignesParDestinataire = {libelleDebut,
                               edDebutRepPieceJointe,
                               choixDossier,
                               libelleSuite,
                               edSuiteRepPieceJointe,
                               libelleChampSuite,
                               cbChampSuiteRepPieceJointe,
                               ajoutSuite,
                               retraitSuite,
                               libelleNom,
                               edNomPieceJointe,
                               libelleChampNom,
                               cbChampNomPieceJointe,
                               ajoutNom,
                               retraitNom};
    disposition->addLayout(grille);
    lbCheminPremier = new QLabel;
    lbCheminPremier->setObjectName(QStringLiteral("lbCheminPremier"));
    lbCheminPremier->setWordWrap(true);
    // The label shows paths built from recipient values. Without this setting, QLabel guesses the
    // format, and a value such as <b>x</b> could be rendered as markup instead of being shown as
    // it is.
    lbCheminPremier->setTextFormat(Qt::PlainText);
    disposition->addWidget(lbCheminPremier);
    // Default source of the preview values, replaceable because the member is public. It gives
    // nothing when the data module is absent or the recipients are closed or empty. The optional
    // lets the record be built inside the WithRow callback, from row 0, and be returned after it.
    premierDestinataire = []() -> std::optional<EnregistrementFusion> {
        if (!dmProg || !dmProg->tDestinataires.Active() || dmProg->tDestinataires.IsEmpty())
            return std::nullopt;
        std::optional<EnregistrementFusion> premier;
        dmProg->tDestinataires.WithRow(0, [&premier] { premier.emplace(dmProg->tDestinataires); });
        return premier;
    };
    auto* boutons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    disposition->addWidget(boutons);
    for (QLineEdit* e :
         {edCheminFichierPieceJointe, edDebutRepPieceJointe, edSuiteRepPieceJointe, edNomPieceJointe})
        SuivreClavier(e);

    // Watching one radio button is enough: the two share a parent and exclude each other, so
    // checking either one toggles this one.
    ConnecterGarde(radioPourTous, &QRadioButton::toggled, this,
                   &TfAjoutPieceJointe::radioGroupTypePieceJointesClick);
    ConnecterGarde(choixFichier, &QPushButton::clicked, this,
                   &TfAjoutPieceJointe::bpSelectRepCheminPieceJointeClick);
    ConnecterGarde(choixDossier, &QPushButton::clicked, this,
                   &TfAjoutPieceJointe::bpSelectDebutRepPieceJointeClick);
    ConnecterGarde(ajoutSuite, &QPushButton::clicked, this,
                   &TfAjoutPieceJointe::bpAjoutChampSuiteRepPieceJointeClick);
    ConnecterGarde(ajoutNom, &QPushButton::clicked, this,
                   &TfAjoutPieceJointe::bpAjoutChampNomPieceJointeClick);
    ConnecterGarde(retraitSuite, &QPushButton::clicked, this,
                   [this] { SupprimerDernierChamp(*edSuiteRepPieceJointe); });
    ConnecterGarde(retraitNom, &QPushButton::clicked, this,
                   [this] { SupprimerDernierChamp(*edNomPieceJointe); });
    ConnecterGarde(boutons, &QDialogButtonBox::accepted, this, &TfAjoutPieceJointe::bpOkClick);
    ConnecterGarde(boutons, &QDialogButtonBox::rejected, this, &TfAjoutPieceJointe::bpCancelClick);
    // The width depends on all four edits, the preview only on the three that make up the
    // per-recipient path, hence two separate loops.
    for (QLineEdit* e :
         {edCheminFichierPieceJointe, edDebutRepPieceJointe, edSuiteRepPieceJointe, edNomPieceJointe})
        connect(e, &QLineEdit::textChanged, this, &TfAjoutPieceJointe::AjusterLargeurChemins);
    for (QLineEdit* e : {edDebutRepPieceJointe, edSuiteRepPieceJointe, edNomPieceJointe})
        ConnecterGarde(e, &QLineEdit::textChanged, this, &TfAjoutPieceJointe::AfficherCheminPremier);
    // Left to the end on purpose: checking the button emits toggled, which runs
    // radioGroupTypePieceJointesClick and hides the per-recipient rows. Both widget lists, the
    // edits, the preview label and the connections must exist by then.
    radioPourTous->setChecked(true);
}

// A tag added where the user meant plain text builds a path that names nothing, which the mails
// would then go without: the first recipient's path shows as it is built.
void TfAjoutPieceJointe::AfficherCheminPremier()
{
    // The provider is tested before the call because calling an empty std::function throws. In the
    // all-recipients form it is not called at all, and the result is empty.
    const std::optional<EnregistrementFusion> premier =
        radioParDestinataire->isChecked() && premierDestinataire ? premierDestinataire() : std::nullopt;
    const QString chemin = ComposerChemin();
    // Without a '[' the text names no column, so there is nothing to merge for a recipient. The
    // label is then hidden as well as cleared, so it takes no room in the layout.
    if (!premier || !chemin.contains(QLatin1Char('['))) {
        lbCheminPremier->clear();
        lbCheminPremier->setVisible(false);
        return;
    }
    // Set by the merge through its reference parameter. It is tested before the disk is looked at,
    // so a refused path gets its own warning whether or not a file exists there.
    bool refuse = false;
    const QString fusionne = QDir::toNativeSeparators(FusionnerCheminPieceJointe(*premier, chemin, refuse));
    QString texte;
    if (refuse)
        texte = QStringLiteral("Warning: for the first recipient this path is refused (a value leads out of "
                               "the starting path):\n%1")
                    .arg(fusionne);
    else if (!QFileInfo(fusionne).isFile())
        texte = QStringLiteral("Warning: for the first recipient this path names no file:\n%1").arg(fusionne);
    else
        texte = QStringLiteral("For the first recipient:\n%1").arg(fusionne);
    lbCheminPremier->setText(texte);
    lbCheminPremier->setVisible(true);
}

// Gives the four edits one common minimum width, taken from the longest text, and widens the
// window if it has become too narrow. The window is not narrowed again when the text gets shorter.
void TfAjoutPieceJointe::AjusterLargeurChemins()
{
    // A path shows whole while the screen has room for it; past that the edit scrolls.
    const QRect ecran = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    // The labels, the browse button and the margins take about 320 pixels beside the edits.
    const int plafond = qMax(200, ecran.width() - 320);
    int voulue = 0;
    for (QLineEdit* e :
         {edCheminFichierPieceJointe, edDebutRepPieceJointe, edSuiteRepPieceJointe, edNomPieceJointe}) {
        // The edit's own frame and margins: its size hint less the 17 "x" it is made for.
        const QFontMetrics mesure(e->font());
        const int bords = e->sizeHint().width() - 17 * mesure.horizontalAdvance(QLatin1Char('x'));
        // One average character is added as slack beyond the measured text and the edit's own
        // borders.
        voulue = qMax(voulue, mesure.horizontalAdvance(e->text()) + bords + mesure.averageCharWidth());
    }
    // With a limit of 704, a text needing 900 pixels gets 704 and scrolls, while one needing 500
    // gets 500.
    const int largeur = qMin(voulue, plafond);
    for (QLineEdit* e :
         {edCheminFichierPieceJointe, edDebutRepPieceJointe, edSuiteRepPieceJointe, edNomPieceJointe})
        e->setMinimumWidth(largeur);
    // The new minimum widths reach the dialog's size hint only once the layout is recalculated.
    // Activating it now lets the test below compare against current figures.
    if (QLayout* disposition = layout())
        disposition->activate();
    if (width() < minimumSizeHint().width())
        resize(minimumSizeHint().width(), height());
}

// Overwrites the four edits and the form choice. Each setText that changes an edit already
// triggers the width and preview slots, so the preview may run on a half-filled dialog until the
// last call brings it up to date.
void TfAjoutPieceJointe::DecomposerChemin(const QString& texte)
{
    const CheminPieceJointe parties = CheminPieceJointe::Decomposer(texte);
    edCheminFichierPieceJointe->setText(parties.chemin);
    edDebutRepPieceJointe->setText(parties.debutDossier);
    edSuiteRepPieceJointe->setText(parties.suiteDossier);
    edNomPieceJointe->setText(parties.nomFichier);
    (parties.parDestinataire ? radioParDestinataire : radioPourTous)->setChecked(true);
    // Called directly because setChecked emits no toggled when the button is already in that
    // state, for example when an all-recipients text is loaded into a new dialog.
    radioGroupTypePieceJointesClick();
}

// Reads all four edits, including those hidden by the current form, and passes the choice of form
// along with them. Its callers are the preview and the OK handler.
QString TfAjoutPieceJointe::ComposerChemin() const
{
    CheminPieceJointe parties;
    parties.parDestinataire = radioParDestinataire->isChecked();
    parties.chemin = edCheminFichierPieceJointe->text();
    parties.debutDossier = edDebutRepPieceJointe->text();
    parties.suiteDossier = edSuiteRepPieceJointe->text();
    parties.nomFichier = edNomPieceJointe->text();
    return parties.Composer();
}

void TfAjoutPieceJointe::SupprimerDernierChamp(QLineEdit& edit)
{
    edit.setText(CheminPieceJointe::SupprimerDernierChamp(edit.text()));
}

// Offers "Email" alone when there is no data module or the recipients are closed, so the two field
// lists still have an entry.
QStringList TfAjoutPieceJointe::ChampsDestinataires()
{
    if (!dmProg || !dmProg->tDestinataires.Active())
        return {QStringLiteral("Email")};
    QStringList champs = dmProg->tDestinataires.FieldNames();
    // The size is tested once, before any removal: two columns or fewer are offered unchanged.
    // From Email, Ville, Indice Auto and Domaine, the list keeps Email and Ville.
    if (champs.size() > 2)
        for (const QString& fixe : {QStringLiteral("Indice Auto"), QStringLiteral("Indice Message"),
                                    QStringLiteral("Indice Import"), QStringLiteral("Domaine")})
            champs.removeAll(fixe);
    champs.sort(Qt::CaseInsensitive);
    return champs;
}

void TfAjoutPieceJointe::FormShow()
{
    setWindowTitle(QStringLiteral("Attach file"));
    radioGroupTypePieceJointesClick();
    AjusterLargeurChemins();
    const QStringList champs = ChampsDestinataires();
    for (QComboBox* liste : {cbChampSuiteRepPieceJointe, cbChampNomPieceJointe}) {
        liste->clear();
        liste->addItems(champs);
        // Filling an empty combo selects its first entry. Clearing the selection means the "+"
        // buttons do nothing until the user picks a column.
        liste->setCurrentIndex(-1);
    }
}

// Runs on a radio change, after a stored text is loaded and when the dialog shows. Both lists
// follow one boolean, so they can't be visible together. The preview is refreshed last because it
// also depends on the form.
void TfAjoutPieceJointe::radioGroupTypePieceJointesClick()
{
    const bool pourTous = radioPourTous->isChecked();
    for (QWidget* controle : m_lignePourTous)
        controle->setVisible(pourTous);
    for (QWidget* controle : m_lignesParDestinataire)
        controle->setVisible(!pourTous);
    AfficherCheminPremier();
}

void TfAjoutPieceJointe::bpSelectRepCheminPieceJointeClick()
{
    const QString fichier =
        QFileDialog::getOpenFileName(this, QStringLiteral("Select attached file"),
                                     edCheminFichierPieceJointe->text(), QStringLiteral("File (*)"));
    // An empty result means the file dialog was cancelled; the path already typed then stays.
    if (!fichier.isEmpty())
        edCheminFichierPieceJointe->setText(fichier);
}

void TfAjoutPieceJointe::bpSelectDebutRepPieceJointeClick()
{
    // Passed in as the current folder and changed by ChoisirDossier, which returns false when
    // nothing was chosen.
    QString dossier = edDebutRepPieceJointe->text();
    if (!ChoisirDossier(this, dossier))
        return;
    // "C:/Docs" becomes "C:/Docs/", while a root such as "C:/" already ends in a slash and doesn't
    // get a second one.
    if (!dossier.endsWith(QLatin1Char('/')))
        dossier += QLatin1Char('/');
    edDebutRepPieceJointe->setText(dossier);
}

void TfAjoutPieceJointe::bpAjoutChampSuiteRepPieceJointeClick()
{
    if (cbChampSuiteRepPieceJointe->currentIndex() < 0)
        return;
    // The tag goes at the end of the text, not at the cursor, and each one makes a folder level:
    // adding Ville and then Email to an empty edit gives "[Ville]/[Email]/".
    edSuiteRepPieceJointe->setText(edSuiteRepPieceJointe->text() + QLatin1Char('[') +
                                   cbChampSuiteRepPieceJointe->currentText() + QStringLiteral("]/"));
}

void TfAjoutPieceJointe::bpAjoutChampNomPieceJointeClick()
{
    if (cbChampNomPieceJointe->currentIndex() < 0)
        return;
    // No slash follows here, since the tag is part of a file name: "facture_" with Email added
    // becomes "facture_[Email]".
    edNomPieceJointe->setText(edNomPieceJointe->text() + QLatin1Char('[') +
                              cbChampNomPieceJointe->currentText() + QLatin1Char(']'));
}

// Works in a fixed order: trim, check the fields of the chosen form, save, close. A failure at any
// step returns before accept(), so the dialog stays open with its text.
void TfAjoutPieceJointe::bpOkClick()
{
    // Trimming comes first so that an edit holding only spaces counts as empty below, and so that
    // the saved text is the one that was checked.
    for (QLineEdit* e :
         {edCheminFichierPieceJointe, edDebutRepPieceJointe, edSuiteRepPieceJointe, edNomPieceJointe})
        e->setText(e->text().trimmed());
    // Tests and reports in one call: true means the edit was empty, has the focus and the user has
    // been told.
    const auto vide = [](QLineEdit* e) {
        if (!e->text().isEmpty())
            return false;
        e->setFocus();
        boiteMessage().erreur(TexteChampVide);
        return true;
    };
    // The sub-folder is not checked, so it may stay empty. The || stops at the first empty edit,
    // so a missing folder and a missing name give one message, not two.
    if (radioPourTous->isChecked()) {
        if (vide(edCheminFichierPieceJointe))
            return;
    } else if (vide(edDebutRepPieceJointe) || vide(edNomPieceJointe)) {
        return;
    }
    if (enregistrer && !enregistrer(ComposerChemin())) {
        // The write told why; the text stays for another try, selected.
        QLineEdit* edit = radioPourTous->isChecked() ? edCheminFichierPieceJointe : edNomPieceJointe;
        edit->setFocus();
        edit->selectAll();
        return;
    }
    // Reached when enregistrer returned true, or when no callback was set and the caller reads
    // ComposerChemin itself.
    accept();
}
