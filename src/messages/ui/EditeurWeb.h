#pragma once

#include "messages/ui/EditeurHtml.h"

#include <QUrl>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

class NavigateurHtml;
class QLabel;
class QTimer;

// The WYSIWYG editor: a browser view over the document in design mode, driven by our own script
// (resource ":/editeur/editeur.js") in the application's world while the page's own scripts stay
// off. Nothing waits for the browser: the script reports the document's state (source, modified
// mark, selection, table and cell at the caret, colours) through a web channel as it changes, the
// questions of the page are answered from that state, commands go out without waiting, and
// Actualiser runs an action after a round trip to the script. The browser comes from the web
// module (ModuleWeb) and is made when the editor is first shown or used, once the module is
// loaded: a load, a command or keys typed before wait for it. The source is the document as the
// browser holds it, written by SerialiseurHtml.
class EditeurWeb : public EditeurHtml
{
    Q_OBJECT

public:
    // The editor's time-out: a load that takes longer is given up.
    static constexpr int DelaiMs = 10000;

    explicit EditeurWeb(QWidget* parent = nullptr);
    ~EditeurWeb() override;

    bool Occupe() const override { return m_occupe; }
    void Actualiser(QObject* contexte, std::function<void()> suite) override;
    void Arreter() override;
    void ChargerFichier(const QString& chemin) override;
    void DefinirSource(const QString& source) override;
    std::optional<QString> LireSource() const override;
    bool Modifie() const override { return m_etat.modifie; }
    void DefinirModifie(bool modifie) override;
    QStringList DonnerImages() const override;
    void InsererTexte(const QString& texte) override;

    void Executer(Commande commande) override;
    bool Possible(Commande commande) const override;
    bool TableauSelectionne() const override { return selection().tableau; }
    bool CelluleSelectionnee() const override { return selection().cellule; }
    bool PlageSelectionnee() const override { return selection().plage; }
    QColor CouleurTexte() const override { return m_etat.couleurTexte; }
    void DefinirCouleurTexte(const QColor& couleur) override;
    QColor CouleurFond() const override { return m_etat.couleurFond; }
    void DefinirCouleurFond(const QColor& couleur) override;
    void DefinirPolice(const QString& police) override;
    void DefinirTaillePolice(int taille) override;

    void InsererTableau(int lignes, int colonnes, const QString& titre) override;
    bool DonnerInfosTableau(int& lignes, int& colonnes, QString& titre) override;
    void AppliquerAttributsTableau() override;
    void ModifierTableau(int lignes, int colonnes, const QString& titre) override;
    bool DonnerAttributsCellule() override;
    void AppliquerAttributsCellule() override;

    // The editor's own dialogs: the picture file, the link address (from the current one), the
    // text to find; empty on Cancel.
    std::function<QString()> demanderImage;
    std::function<QString()> demanderLien;
    std::function<QString()> demanderRecherche;

    // Runs a script of the editor's world after the load under way; `suite` gets its value
    // (invalid when no document is ready) once the editor's state took the script's effect in.
    void Appeler(const QString& script, std::function<void(const QVariant&)> suite = {});
    // The content of the n-th element the CSS selector names selected, or the caret put at its end.
    void Placer(const QString& selecteur, int n = 0, bool fin = false);
    // The browser, once made (see ModuleWeb); nullptr before.
    NavigateurHtml* Navigateur() const { return m_vue; }
    // The browser made now when the module is there, else as soon as it is.
    void DemanderVue();
    // Whether a right press at that point of the view opens the menu at once, the script having
    // told what lies under the pointer there; else the menu waits for the browser's request.
    bool MenuImmediat(const QPoint& point) const;

    // "rgb(r, g, b)", "#rrggbb" or a colour name as a colour; invalid for a transparent one.
    static QColor LireCouleur(const QString& texte);

protected:
    void showEvent(QShowEvent* evenement) override;
    void hideEvent(QHideEvent* evenement) override;
    void keyPressEvent(QKeyEvent* evenement) override;
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    class Pont;

    struct Selection
    {
        bool tableau = false;
        bool cellule = false;
        bool plage = false;
        bool texte = false;
    };
    // What the script last reported. `sequence` orders the reports (the channel's and the round
    // trips' answers travel apart); `versionSource` is the change count of the source held;
    // `pressions` the mouse presses the document had handled.
    struct Etat : Selection
    {
        qint64 sequence = -1;
        qint64 version = 0;
        qint64 versionSource = -1;
        qint64 pressions = 0;
        bool modifie = false;
        QVariantMap infosTableau;
        QVariantMap attributsCellule;
        QColor couleurTexte;
        QColor couleurFond;
    };
    // A load asked before the browser was made.
    struct ChargementDiffere
    {
        QString source;
        QUrl adresse;
        bool parAdresse = false;
    };

    void creerVue();
    void signalerModuleAbsent();
    void charger(const ChargementDiffere& chargement);
    void chargementFini(bool ok);
    void delaiDepasse();
    void recevoirEtat(const QVariant& etat);
    void recevoirSurvol(const QString& document, const QPointF& point, bool dansSelection, bool cellule);
    // At a right press, the selection it will make, from what lies under the pointer; the menu
    // opens from it until the document reports a state made after the press.
    void anticiperMenu(const QPoint& point);
    void suivreDelegue(QObject* enfant);
    void quitterVue(Qt::FocusReason raison);
    void sortirApresSaisieTardive();
    const Selection& selection() const { return m_prevision ? *m_prevision : m_etat; }
    // Runs the action now, or at the end of the load under way.
    void apresChargement(std::function<void()> action);
    void terminerAttentes();
    void commandeDocument(const QString& nom, const QString& valeur = {});
    QString fragmentDocument() const;

    NavigateurHtml* m_vue = nullptr;
    QWidget* m_widgetVue = nullptr;
    bool m_vueAttendue = false;
    // The view asked for while the module loads.
    bool m_moduleAttendu = false;
    // Why there is no view: the module could not be loaded.
    QLabel* m_absence = nullptr;
    // The refreshes asked while the view waits for its paint or the module.
    std::vector<std::function<void(const QVariant&)>> m_actualisationsAttendues;
    // What was asked of the view while the module loads.
    std::vector<std::function<void()>> m_attentesVue;
    // Text typed before the view was there, inserted once it is.
    QString m_saisieAttendue;
    Pont* m_pont;
    QTimer* m_delai;
    QString m_script;
    QUrl m_adresse;
    bool m_occupe = false;
    bool m_pret = false;
    std::optional<ChargementDiffere> m_differe;
    std::vector<std::function<void()>> m_attentes;
    Etat m_etat;
    // What the script told of the point under the pointer, in the document's pixels.
    struct Survol
    {
        QPointF point;
        bool dansSelection = false;
        bool cellule = false;
    };
    std::optional<Survol> m_survol;
    std::optional<Selection> m_prevision;
    qint64 m_pressionsPrevision = 0;
    // The version of the source the last exit handed over, until the view takes the focus again.
    std::optional<qint64> m_versionSortie;
    // The menu opened at the press: the browser's request for it, which follows, is dropped.
    bool m_menuAnticipe = false;
    // The source as the script gave it; normalised when first asked for.
    QString m_sourceBrute;
    bool m_sourceConnue = false;
    mutable std::optional<QString> m_sourceNormalisee;
    // Each load's document carries its number in the address's fragment: the answers of a document
    // that a newer load replaced are dropped.
    int m_generation = 0;
    QUrl AdresseChargement(const QUrl& adresse);
};
