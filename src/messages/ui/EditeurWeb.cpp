#include "messages/ui/EditeurWeb.h"

#include "core/FileFct.h"
#include "messages/AnalyseurHtml.h"
#include "messages/CorpsHtml.h"
#include "messages/SerialiseurHtml.h"
#include "shell/VueWeb.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <memory>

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
    void Modification() { m_editeur.m_modifie = true; }
    // Queued: the channel's message is handled inside the browser's dispatch, where no call of
    // the page could be answered.
    void Sortie()
    {
        QMetaObject::invokeMethod(
            &m_editeur, [e = &m_editeur] { Q_EMIT e->Sortie(); }, Qt::QueuedConnection);
    }

private:
    EditeurWeb& m_editeur;
};

EditeurWeb::EditeurWeb(QWidget* parent)
    : EditeurHtml(parent), m_vue(new VueWeb(this)), m_canal(new QWebChannel(this)), m_pont(new Pont(*this)),
      m_delai(new QTimer(this))
{
    Q_INIT_RESOURCE(EditeurWeb);
    auto* disposition = new QVBoxLayout(this);
    disposition->setContentsMargins(0, 0, 0, 0);
    disposition->addWidget(m_vue);
    setFocusProxy(m_vue);
    m_vue->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_vue, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& point) { Q_EMIT MenuDemande(m_vue->mapToGlobal(point)); });
    m_canal->registerObject(QStringLiteral("hote"), m_pont);
    m_vue->page()->setWebChannel(m_canal, QWebEngineScript::ApplicationWorld);
    m_script = lireRessource(QStringLiteral(":/qtwebchannel/qwebchannel.js")) + QLatin1Char('\n') +
               lireRessource(QStringLiteral(":/editeur/editeur.js"));
    m_delai->setSingleShot(true);
    m_delai->setInterval(DelaiMs);
    connect(m_delai, &QTimer::timeout, this, &EditeurWeb::delaiDepasse);
    connect(m_vue, &QWebEngineView::loadFinished, this, &EditeurWeb::chargementFini);

    demanderImage = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Picture"), {},
                                            QStringLiteral("Pictures (*.png *.jpg *.jpeg *.gif *.bmp)"));
    };
    demanderLien = [this] {
        return QInputDialog::getText(this, QStringLiteral("Hyperlink"), QStringLiteral("URL:"),
                                     QLineEdit::Normal, QStringLiteral("http://"));
    };
    demanderRecherche = [this] {
        return QInputDialog::getText(this, QStringLiteral("Find"), QStringLiteral("Text:"));
    };
}

EditeurWeb::~EditeurWeb() = default;

void EditeurWeb::Arreter()
{
    m_vue->stop();
    m_delai->stop();
    m_occupe = false;
}

void EditeurWeb::ChargerFichier(const QString& chemin)
{
    const QFileInfo info(chemin);
    const QUrl adresse = QUrl::fromLocalFile(info.absoluteFilePath());
    QString source;
    if (info.size() > LimiteContenu || !LireFichierTexte(chemin, source)) {
        m_occupe = true;
        m_pret = false;
        m_adresse = adresse;
        m_delai->start();
        m_vue->load(AdresseChargement(adresse));
        return;
    }
    chargerContenu(source, adresse);
}

void EditeurWeb::chargerContenu(const QString& source, const QUrl& adresse)
{
    m_occupe = true;
    m_pret = false;
    m_adresse = adresse;
    m_delai->start();
    // The text is already decoded: the browser gets it as UTF-8, whatever its meta tag says.
    m_vue->page()->setContent(source.toUtf8(), QStringLiteral("text/html;charset=UTF-8"),
                              AdresseChargement(adresse));
}

QUrl EditeurWeb::AdresseChargement(const QUrl& adresse)
{
    QUrl numerotee(adresse);
    numerotee.setFragment(QString::number(++m_generation));
    return numerotee;
}

void EditeurWeb::chargementFini(bool)
{
    if (!m_occupe)
        return;
    QPointer<EditeurWeb> moi(this);
    const int generation = m_generation;
    m_vue->page()->runJavaScript(
        m_script + QStringLiteral("\nlocation.hash === '#%1' ? (window.editeur ? "
                                  "editeur.pret() : false) : null")
                       .arg(generation),
        QWebEngineScript::ApplicationWorld, [moi, generation](const QVariant& pret) {
            // An older document answered, or a newer load started since
            // this one ended: the current load's end is to come.
            if (!moi || !moi->m_occupe || generation != moi->m_generation || !pret.isValid() || pret.isNull())
                return;
            moi->m_delai->stop();
            moi->m_pret = pret.toBool();
            moi->m_occupe = false;
            moi->m_modifie = false;
            Q_EMIT moi->pretRecu();
            // Not from inside the browser's answer: no other call of
            // the page can be answered before it returns.
            QMetaObject::invokeMethod(
                moi, [moi] { Q_EMIT moi->ChargementTermine(); }, Qt::QueuedConnection);
        });
}

void EditeurWeb::delaiDepasse()
{
    Q_EMIT DelaiDepasse();
}

void EditeurWeb::attendreChargement() const
{
    if (!m_occupe)
        return;
    QEventLoop boucle;
    QTimer limite;
    limite.setSingleShot(true);
    connect(&limite, &QTimer::timeout, &boucle, &QEventLoop::quit);
    // The end is known when the ready answer came back (its signal follows, queued).
    auto* moi = const_cast<EditeurWeb*>(this);
    const QMetaObject::Connection pret = connect(moi, &EditeurWeb::pretRecu, &boucle, &QEventLoop::quit);
    limite.start(DelaiMs);
    while (m_occupe && limite.isActive())
        boucle.exec(QEventLoop::ExcludeUserInputEvents);
    disconnect(pret);
}

void EditeurWeb::DefinirSource(const QString& source)
{
    chargerContenu(source, m_adresse.isValid() ? m_adresse : QUrl::fromLocalFile(QDir::currentPath() + u'/'));
    attendreChargement();
}

QVariant EditeurWeb::Appeler(const QString& script) const
{
    // A call made while a document loads is for that document: it waits for the editor's script.
    attendreChargement();
    if (!m_pret)
        return {};
    struct Attente
    {
        QVariant resultat;
        bool fini = false;
        QEventLoop* boucle = nullptr;
    };
    auto attente = std::make_shared<Attente>();
    m_vue->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                 [attente](const QVariant& valeur) {
                                     attente->resultat = valeur;
                                     attente->fini = true;
                                     if (attente->boucle)
                                         attente->boucle->quit();
                                 });
    if (!attente->fini) {
        QEventLoop boucle;
        attente->boucle = &boucle;
        QTimer::singleShot(DelaiMs, &boucle, &QEventLoop::quit);
        boucle.exec(QEventLoop::ExcludeUserInputEvents);
        attente->boucle = nullptr;
    }
    return attente->resultat;
}

std::optional<QString> EditeurWeb::LireSource() const
{
    const QVariant source = Appeler(QStringLiteral("editeur.source()"));
    if (source.typeId() != QMetaType::QString)
        return std::nullopt;
    return SerialiseurHtml::Normaliser(source.toString());
}

bool EditeurWeb::Modifie() const
{
    const QVariant modifie = Appeler(QStringLiteral("editeur.modifie()"));
    return modifie.isValid() ? modifie.toBool() : m_modifie;
}

void EditeurWeb::DefinirModifie(bool modifie)
{
    m_modifie = modifie;
    Appeler(QStringLiteral("editeur.definirModifie(%1)").arg(modifie ? u"true" : u"false"));
}

QStringList EditeurWeb::DonnerImages() const
{
    const QVariant source = Appeler(QStringLiteral("editeur.source()"));
    return AnalyseurHtml::Images(*AnalyseurHtml::Analyser(source.toString()));
}

void EditeurWeb::InsererTexte(const QString& texte)
{
    Appeler(QStringLiteral("editeur.insererTexte(%1)").arg(chaineJs(texte)));
}

QVariant EditeurWeb::commandeDocument(const QString& nom, const QString& valeur)
{
    return Appeler(QStringLiteral("editeur.commande(%1, %2)").arg(chaineJs(nom), chaineJs(valeur)));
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
        m_vue->page()->triggerAction(QWebEnginePage::Cut);
        return;
    case Commande::Copier:
        m_vue->page()->triggerAction(QWebEnginePage::Copy);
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
            m_vue->findText(texte);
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
        return Appeler(QStringLiteral("editeur.selection().texte")).toBool();
    case Commande::Coller: {
        const QMimeData* donnees = QApplication::clipboard()->mimeData();
        return donnees && (donnees->hasText() || donnees->hasHtml() || donnees->hasImage());
    }
    default:
        return false;
    }
}

bool EditeurWeb::TableauSelectionne() const
{
    return Appeler(QStringLiteral("editeur.selection().tableau")).toBool();
}

bool EditeurWeb::CelluleSelectionnee() const
{
    return Appeler(QStringLiteral("editeur.selection().cellule")).toBool();
}

bool EditeurWeb::PlageSelectionnee() const
{
    return Appeler(QStringLiteral("editeur.selection().plage")).toBool();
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

QColor EditeurWeb::CouleurTexte() const
{
    return LireCouleur(Appeler(QStringLiteral("editeur.valeur('foreColor')")).toString());
}

void EditeurWeb::DefinirCouleurTexte(const QColor& couleur)
{
    commandeDocument(QStringLiteral("foreColor"), couleur.name());
}

QColor EditeurWeb::CouleurFond() const
{
    return LireCouleur(Appeler(QStringLiteral("editeur.valeur('backColor')")).toString());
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
    const QVariantMap infos = Appeler(QStringLiteral("editeur.infosTableau()")).toMap();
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
    const QVariantMap a = Appeler(QStringLiteral("editeur.cellule()")).toMap();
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

bool EditeurWeb::Placer(const QString& selecteur, int n, bool fin)
{
    return Appeler(QStringLiteral("editeur.placer(%1, %2, %3)")
                       .arg(chaineJs(selecteur))
                       .arg(n)
                       .arg(fin ? u"true" : u"false"))
        .toBool();
}

#include "EditeurWeb.moc"
