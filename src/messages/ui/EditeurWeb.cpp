#include "messages/ui/EditeurWeb.h"
#include "shell/ApplicationEmail.h"

#include "core/FileFct.h"
#include "messages/AnalyseurHtml.h"
#include "messages/CorpsHtml.h"
#include "messages/SerialiseurHtml.h"
#include "shell/ModuleWeb.h"
#include "shell/NavigateurHtml.h"
#include "shell/PremierAffichage.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace {

// Content handed to the browser inline; a larger file is loaded by its address (the browser then
// reads its charset from the file itself).
constexpr qsizetype LimiteContenu = 1800 * 1024;

QString lireRessource(const QString& chemin)
{
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(fichier.readAll());
}

QString json(const QJsonObject& objet)
{
    return QString::fromUtf8(QJsonDocument(objet).toJson(QJsonDocument::Compact));
}

QString chaineJs(const QString& texte)
{
    // A JSON string is a JavaScript string literal.
    const QString tableau =
        QString::fromUtf8(QJsonDocument(QJsonArray{texte}).toJson(QJsonDocument::Compact));
    return tableau.mid(1, tableau.size() - 2);
}

QString nomCouleur(const QColor& couleur)
{
    return couleur.isValid() ? couleur.name() : QString();
}

QJsonObject versJs(const AttributsTableau& a)
{
    return {{"BgColor", nomCouleur(a.BgColor)},
            {"BorderColor", nomCouleur(a.BorderColor)},
            {"BorderSize", a.BorderSize},
            {"Align", a.Align},
            {"Width", a.Width},
            {"WidthInPercent", a.WidthInPercent},
            {"CellPadding", a.CellPadding},
            {"CellSpacing", a.CellSpacing},
            {"Background", a.Background}};
}

QJsonObject versJs(const AttributsCellule& a)
{
    return {{"Width", a.Width},
            {"Height", a.Height},
            {"WidthInPercent", a.WidthInPercent},
            {"HeightInPercent", a.HeightInPercent},
            {"BgColor", nomCouleur(a.BgColor)},
            {"BorderColor", nomCouleur(a.BorderColor)},
            {"Align", a.Align},
            {"VAlign", a.VAlign}};
}

QString commandeDe(EditeurHtml::Commande commande)
{
    using C = EditeurHtml::Commande;
    switch (commande) {
    case C::Gras:
        return QStringLiteral("bold");
    case C::Italique:
        return QStringLiteral("italic");
    case C::Souligne:
        return QStringLiteral("underline");
    case C::AlignerGauche:
        return QStringLiteral("justifyLeft");
    case C::Centrer:
        return QStringLiteral("justifyCenter");
    case C::AlignerDroite:
        return QStringLiteral("justifyRight");
    case C::Justifier:
        return QStringLiteral("justifyFull");
    case C::DiminuerRetrait:
        return QStringLiteral("outdent");
    case C::AugmenterRetrait:
        return QStringLiteral("indent");
    case C::Puces:
        return QStringLiteral("insertUnorderedList");
    case C::Numerotation:
        return QStringLiteral("insertOrderedList");
    case C::LigneHorizontale:
        return QStringLiteral("insertHorizontalRule");
    default:
        return {};
    }
}

QString operationTableau(EditeurHtml::Commande commande)
{
    using C = EditeurHtml::Commande;
    switch (commande) {
    case C::InsererLigne:
        return QStringLiteral("insererLigne");
    case C::InsererColonne:
        return QStringLiteral("insererColonne");
    case C::SupprimerLigne:
        return QStringLiteral("supprimerLigne");
    case C::SupprimerColonne:
        return QStringLiteral("supprimerColonne");
    case C::ScinderCellule:
        return QStringLiteral("scinder");
    case C::FusionnerCellules:
        return QStringLiteral("fusionner");
    default:
        return {};
    }
}

} // namespace

// What the script calls back through the web channel.
class EditeurWeb::Pont : public QObject
{
    Q_OBJECT

public:
    explicit Pont(EditeurWeb& editeur) : QObject(&editeur), m_editeur(editeur) {}

public Q_SLOTS:
    // As JSON text: the channel hands a string over as it is.
    void Etat(const QString& etat)
    {
        m_editeur.recevoirEtat(QJsonDocument::fromJson(etat.toUtf8()).object().toVariantMap());
    }
    void Survol(const QString& document, double x, double y, bool dansSelection, bool cellule)
    {
        m_editeur.recevoirSurvol(document, QPointF(x, y), dansSelection, cellule);
    }

private:
    EditeurWeb& m_editeur;
};

EditeurWeb::EditeurWeb(QWidget* parent)
    : EditeurHtml(parent), m_pont(new Pont(*this)), m_delai(new QTimer(this))
{
    Q_INIT_RESOURCE(EditeurWeb);
    auto* disposition = new QVBoxLayout(this);
    disposition->setContentsMargins(0, 0, 0, 0);
    // Until the browser is there, the editor takes the keys for it.
    setFocusPolicy(Qt::StrongFocus);
    m_delai->setSingleShot(true);
    m_delai->setInterval(DelaiMs);
    ConnecterGarde(m_delai, &QTimer::timeout, this, &EditeurWeb::delaiDepasse);

    demanderImage = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Picture"), {},
                                            QStringLiteral("Pictures (*.png *.jpg *.jpeg *.gif *.bmp)"));
    };
    demanderLien = [this] {
        QInputDialog dialogue(this);
        dialogue.setWindowTitle(QStringLiteral("Hyperlink"));
        dialogue.setLabelText(QStringLiteral("URL:"));
        dialogue.setTextValue(QStringLiteral("http://"));
        // Wide enough to show a whole address with its merge tags.
        dialogue.resize(qMax(dialogue.sizeHint().width(), 480), dialogue.sizeHint().height());
        return dialogue.exec() == QDialog::Accepted ? dialogue.textValue() : QString();
    };
    demanderRecherche = [this] {
        return QInputDialog::getText(this, QStringLiteral("Find"), QStringLiteral("Text:"));
    };
}

EditeurWeb::~EditeurWeb() = default;

void EditeurWeb::DemanderVue()
{
    if (m_vue || m_moduleAttendu)
        return;
    if (ModuleWeb::Instance().MoteurDemarre()) {
        creerVue();
        return;
    }
    m_moduleAttendu = true;
    ModuleWeb::Instance().QuandTermine(this, [this] {
        m_moduleAttendu = false;
        if (ModuleWeb::Instance().Pret())
            creerVue();
        else
            signalerModuleAbsent();
    });
}

void EditeurWeb::creerVue()
{
    m_vue = ModuleWeb::Instance().CreerNavigateur(this);
    m_widgetVue = &m_vue->Widget();
    const bool avaitFocus = hasFocus();
    layout()->addWidget(m_widgetVue);
    setFocusProxy(m_widgetVue);
    m_widgetVue->setContextMenuPolicy(Qt::CustomContextMenu);
    // The script reports the selection the right click made just before the browser asks for its
    // menu: the menu opens at once from the state held, follows a report that comes while it is
    // open, and is never shown inside the view's own handling.
    connect(m_widgetVue, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        if (std::exchange(m_menuAnticipe, false))
            return;
        QMetaObject::invokeMethod(
            this, [this, global = m_widgetVue->mapToGlobal(point)] { Q_EMIT MenuDemande(global); },
            Qt::QueuedConnection);
    });
    // The browser's input widget is made, and made again, as its renderer comes and goes.
    m_widgetVue->installEventFilter(this);
    for (QObject* enfant : m_widgetVue->children())
        suivreDelegue(enfant);
    m_script =
        m_vue->ScriptCanal() + QLatin1Char('\n') + lireRessource(QStringLiteral(":/editeur/editeur.js"));
    m_vue->PublierObjet(QStringLiteral("hote"), m_pont);
    m_vue->SurChargementFini([this](bool ok) { chargementFini(ok); });
    if (const auto differe = std::exchange(m_differe, std::nullopt))
        charger(*differe);
    for (auto& apres : std::exchange(m_actualisationsAttendues, {}))
        Appeler(QStringLiteral("true"), std::move(apres));
    for (auto& action : std::exchange(m_attentesVue, {}))
        apresChargement(std::move(action));
    // What was typed meanwhile goes at the end of the document, where the caret then stays.
    if (const QString saisie = std::exchange(m_saisieAttendue, {}); !saisie.isEmpty()) {
        Placer(QStringLiteral("body"), 0, true);
        InsererTexte(saisie);
    }
    if (avaitFocus)
        m_widgetVue->setFocus();
}

void EditeurWeb::signalerModuleAbsent()
{
    if (!m_absence) {
        m_absence = new QLabel(ModuleWeb::Instance().Erreur(), this);
        m_absence->setObjectName(QStringLiteral("absenceNavigateur"));
        m_absence->setWordWrap(true);
        m_absence->setAlignment(Qt::AlignCenter);
        layout()->addWidget(m_absence);
    }
    // Nothing more will come: what waited goes on with an editor that cannot answer.
    m_saisieAttendue.clear();
    for (auto& apres : std::exchange(m_actualisationsAttendues, {}))
        apres({});
    for (auto& action : std::exchange(m_attentesVue, {}))
        action();
}

void EditeurWeb::showEvent(QShowEvent* evenement)
{
    EditeurHtml::showEvent(evenement);
    // The browser and its processes start once the editor's area is painted, so that the window
    // shows first; a use before that makes the view at once.
    if (!m_vue && !m_vueAttendue) {
        m_vueAttendue = true;
        new PremierAffichage(*this, [this] { DemanderVue(); });
    }
}

void EditeurWeb::hideEvent(QHideEvent* evenement)
{
    EditeurHtml::hideEvent(evenement);
    // Hidden before its paint: as never shown, until it shows again.
    if (!m_vue && !m_moduleAttendu && std::exchange(m_vueAttendue, false))
        for (auto& apres : std::exchange(m_actualisationsAttendues, {}))
            apres({});
}

void EditeurWeb::keyPressEvent(QKeyEvent* evenement)
{
    const QString texte = evenement->text();
    if (!m_absence && !texte.isEmpty() && texte.at(0).isPrint()) {
        // Keys that reach the editor itself once its browser is made (the focus not yet moved to
        // it) follow those typed before.
        if (m_vue) {
            InsererTexte(texte);
            return;
        }
        m_saisieAttendue += texte;
        DemanderVue();
        return;
    }
    EditeurHtml::keyPressEvent(evenement);
}

void EditeurWeb::suivreDelegue(QObject* enfant)
{
    if (enfant->isWidgetType())
        enfant->installEventFilter(this);
}

bool EditeurWeb::eventFilter(QObject* objet, QEvent* evenement)
{
    if (objet == m_widgetVue) {
        if (evenement->type() == QEvent::ChildAdded)
            suivreDelegue(static_cast<QChildEvent*>(evenement)->child());
        return false;
    }
    switch (evenement->type()) {
    case QEvent::FocusIn:
        m_versionSortie.reset();
        break;
    case QEvent::FocusOut:
        quitterVue(static_cast<QFocusEvent*>(evenement)->reason());
        break;
    case QEvent::MouseButtonPress: {
        const auto* souris = static_cast<QMouseEvent*>(evenement);
        m_menuAnticipe = false;
        m_prevision.reset();
        if (souris->button() == Qt::RightButton)
            anticiperMenu(souris->position().toPoint());
        break;
    }
    case QEvent::KeyPress:
        m_menuAnticipe = false;
        m_prevision.reset();
        break;
    default:
        break;
    }
    return false;
}

void EditeurWeb::quitterVue(Qt::FocusReason raison)
{
    // The focus leaving the browser's input widget for another control is the editor's exit; a
    // menu, a dialog or another window taking it is not. The page's own blur is no sign of it:
    // the engine does not always pass a focus change inside the window on to the document. The
    // answer brings the state up to here, what was typed last included.
    if (raison == Qt::PopupFocusReason || raison == Qt::ActiveWindowFocusReason)
        return;
    Actualiser(this, [this] {
        m_versionSortie = m_etat.versionSource;
        Q_EMIT Sortie();
    });
}

bool EditeurWeb::MenuImmediat(const QPoint& point) const
{
    if (!m_vue || !m_survol || !m_pret)
        return false;
    const QPointF ecart = QPointF(point) / m_vue->Zoom() - m_survol->point;
    return qAbs(ecart.x()) <= 1 && qAbs(ecart.y()) <= 1;
}

void EditeurWeb::anticiperMenu(const QPoint& point)
{
    if (!MenuImmediat(point))
        return;
    // Outside the selection the press puts the caret at the point; inside it keeps it.
    if (!m_survol->dansSelection) {
        Selection prevue;
        prevue.cellule = prevue.tableau = m_survol->cellule;
        m_prevision = prevue;
    }
    m_pressionsPrevision = m_etat.pressions + 1;
    m_menuAnticipe = true;
    QMetaObject::invokeMethod(
        this, [this, global = m_widgetVue->mapToGlobal(point)] { Q_EMIT MenuDemande(global); },
        Qt::QueuedConnection);
}

void EditeurWeb::recevoirSurvol(const QString& document, const QPointF& point, bool dansSelection,
                                bool cellule)
{
    if (document == fragmentDocument())
        m_survol = Survol{point, dansSelection, cellule};
}

void EditeurWeb::Arreter()
{
    if (m_vue)
        m_vue->Arreter();
    m_delai->stop();
    m_occupe = false;
    terminerAttentes();
}

void EditeurWeb::ChargerFichier(const QString& chemin)
{
    const QFileInfo info(chemin);
    ChargementDiffere chargement;
    chargement.adresse = QUrl::fromLocalFile(info.absoluteFilePath());
    chargement.parAdresse = info.size() > LimiteContenu || !LireFichierTexte(chemin, chargement.source);
    charger(chargement);
}

void EditeurWeb::DefinirSource(const QString& source)
{
    charger(
        {source, m_adresse.isValid() ? m_adresse : QUrl::fromLocalFile(QDir::currentPath() + u'/'), false});
}

void EditeurWeb::charger(const ChargementDiffere& chargement)
{
    m_adresse = chargement.adresse;
    m_etat = {};
    m_versionSortie.reset();
    m_survol.reset();
    m_prevision.reset();
    m_pressionsPrevision = 0;
    m_sourceBrute = chargement.source;
    // The text loaded stands for the document until the browser reports its own.
    m_sourceConnue = !chargement.parAdresse;
    m_etat.versionSource = m_sourceConnue ? 0 : -1;
    m_sourceNormalisee.reset();
    m_pret = false;
    if (!m_vue) {
        m_differe = chargement;
        m_occupe = false;
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT ChargementTermine(); }, Qt::QueuedConnection);
        return;
    }
    m_occupe = true;
    m_delai->start();
    if (chargement.parAdresse) {
        // The browser reads the file's charset from the file itself.
        m_vue->ChargerAdresse(AdresseChargement(chargement.adresse));
        return;
    }
    // The text is already decoded: the browser gets it as UTF-8, whatever its meta tag says.
    m_vue->DefinirContenu(chargement.source.toUtf8(), QStringLiteral("text/html;charset=UTF-8"),
                          AdresseChargement(chargement.adresse));
}

QUrl EditeurWeb::AdresseChargement(const QUrl& adresse)
{
    QUrl numerotee(adresse);
    numerotee.setFragment(QString::number(++m_generation));
    return numerotee;
}

QString EditeurWeb::fragmentDocument() const
{
    return QStringLiteral("#%1").arg(m_generation);
}

void EditeurWeb::chargementFini(bool)
{
    if (!m_occupe)
        return;
    QPointer<EditeurWeb> moi(this);
    const int generation = m_generation;
    m_vue->ExecuterScript(
        m_script + QStringLiteral("\nlocation.hash === '#%1' ? (window.editeur && editeur.pret() ? "
                                  "editeur.etat(true) : false) : null")
                       .arg(generation),
        [moi, generation](const QVariant& etat) {
            // An older document answered, or a newer load started since this one ended: the
            // current load's end is to come.
            if (!moi || !moi->m_occupe || generation != moi->m_generation || !etat.isValid() || etat.isNull())
                return;
            moi->m_delai->stop();
            moi->m_pret = etat.typeId() == QMetaType::QVariantMap;
            moi->m_occupe = false;
            if (moi->m_pret)
                moi->recevoirEtat(etat);
            QMetaObject::invokeMethod(
                moi,
                [moi] {
                    moi->terminerAttentes();
                    Q_EMIT moi->ChargementTermine();
                },
                Qt::QueuedConnection);
        });
}

void EditeurWeb::delaiDepasse()
{
    // What waited for the load goes on with an editor that cannot answer (the load itself may
    // still end, later).
    terminerAttentes();
    Q_EMIT DelaiDepasse();
}

void EditeurWeb::terminerAttentes()
{
    const bool occupe = std::exchange(m_occupe, false);
    for (auto& action : std::exchange(m_attentes, {}))
        action();
    m_occupe = m_occupe || occupe;
}

void EditeurWeb::apresChargement(std::function<void()> action)
{
    if (!m_vue && !m_absence) {
        m_attentesVue.push_back(std::move(action));
        DemanderVue();
        return;
    }
    if (m_occupe)
        m_attentes.push_back(std::move(action));
    else
        action();
}

void EditeurWeb::recevoirEtat(const QVariant& valeur)
{
    const QVariantMap etat = valeur.toMap();
    if (etat.value(QStringLiteral("document")).toString() != fragmentDocument())
        return;
    const qint64 version = etat.value(QStringLiteral("version")).toLongLong();
    // A source newer than the one held is kept even from a report that came late.
    const auto source = etat.constFind(QStringLiteral("source"));
    if (source != etat.constEnd() && version >= m_etat.versionSource) {
        m_sourceBrute = source->toString();
        m_sourceConnue = true;
        m_sourceNormalisee.reset();
        m_etat.versionSource = version;
    }
    const qint64 sequence = etat.value(QStringLiteral("sequence")).toLongLong();
    if (sequence <= m_etat.sequence) {
        sortirApresSaisieTardive();
        return;
    }
    m_etat.sequence = sequence;
    m_etat.version = version;
    m_etat.pressions = etat.value(QStringLiteral("pressions")).toLongLong();
    if (m_etat.pressions >= m_pressionsPrevision)
        m_prevision.reset();
    m_etat.modifie = etat.value(QStringLiteral("modifie")).toBool();
    const QVariantMap selection = etat.value(QStringLiteral("selection")).toMap();
    m_etat.tableau = selection.value(QStringLiteral("tableau")).toBool();
    m_etat.cellule = selection.value(QStringLiteral("cellule")).toBool();
    m_etat.plage = selection.value(QStringLiteral("plage")).toBool();
    m_etat.texte = selection.value(QStringLiteral("texte")).toBool();
    m_etat.infosTableau = etat.value(QStringLiteral("tableau")).toMap();
    m_etat.attributsCellule = etat.value(QStringLiteral("cellule")).toMap();
    m_etat.couleurTexte = LireCouleur(etat.value(QStringLiteral("couleurTexte")).toString());
    m_etat.couleurFond = LireCouleur(etat.value(QStringLiteral("couleurFond")).toString());
    Q_EMIT EtatRecu();
    sortirApresSaisieTardive();
}

void EditeurWeb::sortirApresSaisieTardive()
{
    // Keys reach the document apart from the scripts: one typed just before the editor was left
    // may come after the exit's answer. Once the source holding it is here, the exit goes again,
    // so that it is saved too.
    if (!m_versionSortie || !m_etat.modifie || m_etat.versionSource <= *m_versionSortie)
        return;
    m_versionSortie = m_etat.versionSource;
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT Sortie(); }, Qt::QueuedConnection);
}

void EditeurWeb::Appeler(const QString& script, std::function<void(const QVariant&)> suite)
{
    apresChargement([this, script, suite = std::move(suite)] {
        if (!m_pret) {
            if (suite)
                suite({});
            return;
        }
        // The script's value and the state after it come back in one answer, so that whoever
        // waits for the value also finds the state it left.
        const QString appel =
            QStringLiteral("(function () { var r = (%1); return {valeur: r, etat: editeur.etat(true)}; })()")
                .arg(script);
        QPointer<EditeurWeb> moi(this);
        m_vue->ExecuterScript(appel, [moi, suite](const QVariant& reponse) {
            if (!moi)
                return;
            const QVariantMap r = reponse.toMap();
            moi->recevoirEtat(r.value(QStringLiteral("etat")));
            if (suite)
                suite(r.value(QStringLiteral("valeur")));
        });
    });
}

void EditeurWeb::Actualiser(QObject* contexte, std::function<void()> suite)
{
    QPointer<QObject> garde(contexte);
    // Not from inside the browser's answer: the action may show a dialog.
    auto apres = [garde, suite = std::move(suite)](const QVariant&) {
        if (!garde)
            return;
        QMetaObject::invokeMethod(
            garde.data(),
            [garde, suite] {
                if (garde)
                    suite();
            },
            Qt::QueuedConnection);
    };
    if (!contexte)
        return;
    // Never shown, never typed in: the browser is not started for nothing. Shown and waiting for
    // its paint, the round trip goes once the view is made, so that what follows sees the
    // document loaded.
    if (m_vue)
        Appeler(QStringLiteral("true"), std::move(apres));
    else if ((m_vueAttendue || m_moduleAttendu) && !m_absence)
        m_actualisationsAttendues.push_back(std::move(apres));
    else
        apres({});
}

std::optional<QString> EditeurWeb::LireSource() const
{
    if (!m_sourceConnue)
        return std::nullopt;
    if (!m_sourceNormalisee)
        m_sourceNormalisee = SerialiseurHtml::Normaliser(m_sourceBrute);
    return m_sourceNormalisee;
}

void EditeurWeb::DefinirModifie(bool modifie)
{
    m_etat.modifie = modifie;
    // Cleared for the source that was read: a change made since keeps the mark.
    Appeler(modifie ? QStringLiteral("editeur.definirModifie(true)")
                    : QStringLiteral("editeur.enregistre(%1)").arg(m_etat.versionSource));
}

QStringList EditeurWeb::DonnerImages() const
{
    if (!m_sourceConnue)
        return {};
    // The parser gives the values read; the source read (LireSource) writes them again.
    QStringList images = AnalyseurHtml::Images(*AnalyseurHtml::Analyser(m_sourceBrute));
    for (QString& image : images)
        image = SerialiseurHtml::EncoderTexte(image, true);
    return images;
}

void EditeurWeb::InsererTexte(const QString& texte)
{
    Appeler(QStringLiteral("editeur.insererTexte(%1)").arg(chaineJs(texte)));
}

void EditeurWeb::commandeDocument(const QString& nom, const QString& valeur)
{
    Appeler(QStringLiteral("editeur.commande(%1, %2)").arg(chaineJs(nom), chaineJs(valeur)));
}

void EditeurWeb::Executer(Commande commande)
{
    const QString nom = commandeDe(commande);
    if (!nom.isEmpty()) {
        commandeDocument(nom);
        return;
    }
    const QString tableau = operationTableau(commande);
    if (!tableau.isEmpty()) {
        Appeler(QStringLiteral("editeur.tableCommande(%1)").arg(chaineJs(tableau)));
        return;
    }
    switch (commande) {
    case Commande::Annuler:
        Appeler(QStringLiteral("editeur.annuler()"));
        return;
    case Commande::Refaire:
        Appeler(QStringLiteral("editeur.refaire()"));
        return;
    case Commande::Couper:
        if (m_vue)
            m_vue->Couper();
        return;
    case Commande::Copier:
        if (m_vue)
            m_vue->Copier();
        return;
    case Commande::Coller: {
        // Read here rather than by the browser's own paste, which needs the window active.
        const QMimeData* donnees = QApplication::clipboard()->mimeData();
        if (donnees && donnees->hasHtml())
            commandeDocument(QStringLiteral("insertHTML"), donnees->html());
        else if (donnees && donnees->hasText())
            InsererTexte(donnees->text());
        return;
    }
    case Commande::DialogueImage: {
        const QString fichier = demanderImage();
        if (!fichier.isEmpty())
            commandeDocument(QStringLiteral("insertImage"), CorpsHtml::AdresseObjet(fichier));
        return;
    }
    case Commande::DialogueLien: {
        const QString adresse = demanderLien();
        if (!adresse.isEmpty())
            Appeler(QStringLiteral("editeur.lien(%1)").arg(chaineJs(adresse)));
        return;
    }
    case Commande::DialogueRecherche: {
        const QString texte = demanderRecherche();
        if (!texte.isEmpty())
            apresChargement([this, texte] {
                if (m_vue)
                    m_vue->Chercher(texte);
            });
        return;
    }
    default:
        return;
    }
}

bool EditeurWeb::Possible(Commande commande) const
{
    switch (commande) {
    case Commande::Couper:
    case Commande::Copier:
        return selection().texte;
    case Commande::Coller: {
        const QMimeData* donnees = QApplication::clipboard()->mimeData();
        return donnees && (donnees->hasText() || donnees->hasHtml() || donnees->hasImage());
    }
    default:
        return false;
    }
}

QColor EditeurWeb::LireCouleur(const QString& texte)
{
    static const QRegularExpression rgb(
        QStringLiteral(R"(^rgba?\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*(?:,\s*([\d.]+)\s*)?\)$)"));
    const QString propre = texte.trimmed();
    const QRegularExpressionMatch trouve = rgb.match(propre);
    if (trouve.hasMatch()) {
        if (trouve.capturedLength(4) > 0 && trouve.captured(4).toDouble() == 0)
            return {};
        return QColor(trouve.captured(1).toInt(), trouve.captured(2).toInt(), trouve.captured(3).toInt());
    }
    return propre.isEmpty() ? QColor() : QColor::fromString(propre);
}

void EditeurWeb::DefinirCouleurTexte(const QColor& couleur)
{
    commandeDocument(QStringLiteral("foreColor"), couleur.name());
}

void EditeurWeb::DefinirCouleurFond(const QColor& couleur)
{
    commandeDocument(QStringLiteral("hiliteColor"), couleur.name());
}

void EditeurWeb::DefinirPolice(const QString& police)
{
    commandeDocument(QStringLiteral("fontName"), police);
}

void EditeurWeb::DefinirTaillePolice(int taille)
{
    commandeDocument(QStringLiteral("fontSize"), QString::number(qBound(1, taille, 7)));
}

void EditeurWeb::InsererTableau(int lignes, int colonnes, const QString&)
{
    Appeler(QStringLiteral("editeur.insererTableau(%1, %2, %3, %4)")
                .arg(lignes)
                .arg(colonnes)
                .arg(json(versJs(TableAttrs)), json(versJs(TableCellAttrs))));
}

bool EditeurWeb::DonnerInfosTableau(int& lignes, int& colonnes, QString& titre)
{
    const QVariantMap& infos = m_etat.infosTableau;
    if (infos.isEmpty())
        return false;
    lignes = infos.value(QStringLiteral("lignes")).toInt();
    colonnes = infos.value(QStringLiteral("colonnes")).toInt();
    titre = infos.value(QStringLiteral("titre")).toString();
    const QVariantMap a = infos.value(QStringLiteral("attributs")).toMap();
    TableAttrs.BgColor = LireCouleur(a.value(QStringLiteral("BgColor")).toString());
    TableAttrs.BorderColor = LireCouleur(a.value(QStringLiteral("BorderColor")).toString());
    TableAttrs.BorderSize = a.value(QStringLiteral("BorderSize")).toInt();
    TableAttrs.Align = a.value(QStringLiteral("Align")).toInt();
    TableAttrs.Width = a.value(QStringLiteral("Width")).toInt();
    TableAttrs.WidthInPercent = a.value(QStringLiteral("WidthInPercent")).toBool();
    TableAttrs.CellPadding = a.value(QStringLiteral("CellPadding")).toInt();
    TableAttrs.CellSpacing = a.value(QStringLiteral("CellSpacing")).toInt();
    TableAttrs.Background = a.value(QStringLiteral("Background")).toString();
    return true;
}

void EditeurWeb::AppliquerAttributsTableau()
{
    Appeler(QStringLiteral("editeur.definirTableau(%1)").arg(json(versJs(TableAttrs))));
}

void EditeurWeb::ModifierTableau(int lignes, int colonnes, const QString&)
{
    Appeler(QStringLiteral("editeur.modifierTableau(%1, %2)").arg(lignes).arg(colonnes));
}

bool EditeurWeb::DonnerAttributsCellule()
{
    const QVariantMap& a = m_etat.attributsCellule;
    if (a.isEmpty())
        return false;
    TableCellAttrs.Width = a.value(QStringLiteral("Width")).toInt();
    TableCellAttrs.Height = a.value(QStringLiteral("Height")).toInt();
    TableCellAttrs.WidthInPercent = a.value(QStringLiteral("WidthInPercent")).toBool();
    TableCellAttrs.HeightInPercent = a.value(QStringLiteral("HeightInPercent")).toBool();
    TableCellAttrs.BgColor = LireCouleur(a.value(QStringLiteral("BgColor")).toString());
    TableCellAttrs.BorderColor = LireCouleur(a.value(QStringLiteral("BorderColor")).toString());
    TableCellAttrs.Align = a.value(QStringLiteral("Align")).toInt();
    TableCellAttrs.VAlign = a.value(QStringLiteral("VAlign")).toInt();
    return true;
}

void EditeurWeb::AppliquerAttributsCellule()
{
    Appeler(QStringLiteral("editeur.definirCellule(%1)").arg(json(versJs(TableCellAttrs))));
}

void EditeurWeb::Placer(const QString& selecteur, int n, bool fin)
{
    Appeler(QStringLiteral("editeur.placer(%1, %2, %3)")
                .arg(chaineJs(selecteur))
                .arg(n)
                .arg(fin ? u"true" : u"false"));
}

#include "EditeurWeb.moc"
