#pragma once

#include "messages/ui/EditeurHtml.h"

#include <QUrl>
#include <QVariant>

#include <functional>

class QTimer;
class QWebChannel;
class VueWeb;

// The WYSIWYG editor: a browser view over the document in design mode, driven by our own script
// (resource ":/editeur/editeur.js") in the application's world while the page's own scripts stay
// off. The script reports changes and the loss of focus through a web channel; calls that must
// answer wait for the script in a local event loop bounded by DelaiMs. The source is the
// document as the browser holds it, written by SerialiseurHtml. Nothing of the page runs inside the
// browser's answers (their signals are queued): a call made there could not be answered.
class EditeurWeb : public EditeurHtml
{
    Q_OBJECT

public:
    // The editor's time-out: a load or a call that takes longer is given up.
    static constexpr int DelaiMs = 10000;

    explicit EditeurWeb(QWidget* parent = nullptr);
    ~EditeurWeb() override;

    bool Occupe() const override { return m_occupe; }
    void Arreter() override;
    void ChargerFichier(const QString& chemin) override;
    void DefinirSource(const QString& source) override;
    std::optional<QString> LireSource() const override;
    bool Modifie() const override;
    void DefinirModifie(bool modifie) override;
    QStringList DonnerImages() const override;
    void InsererTexte(const QString& texte) override;

    void Executer(Commande commande) override;
    bool Possible(Commande commande) const override;
    bool TableauSelectionne() const override;
    bool CelluleSelectionnee() const override;
    bool PlageSelectionnee() const override;
    QColor CouleurTexte() const override;
    void DefinirCouleurTexte(const QColor& couleur) override;
    QColor CouleurFond() const override;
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

    // Runs a script of the editor's world and waits for its value, after the load under way
    // (invalid after the time-out or when no document is ready).
    QVariant Appeler(const QString& script) const;
    // The content of the n-th element the CSS selector names selected, or the caret put at its end.
    bool Placer(const QString& selecteur, int n = 0, bool fin = false);

    // "rgb(r, g, b)", "#rrggbb" or a colour name as a colour; invalid for a transparent one.
    static QColor LireCouleur(const QString& texte);

Q_SIGNALS:
    // The ready answer of the current load arrived (ends the waits; ChargementTermine follows).
    void pretRecu();

private:
    class Pont;

    void chargerContenu(const QString& source, const QUrl& adresse);
    void chargementFini(bool ok);
    void delaiDepasse();
    // Waits (bounded) until the load under way ended.
    void attendreChargement() const;
    QVariant commandeDocument(const QString& nom, const QString& valeur = {});

    VueWeb* m_vue;
    QWebChannel* m_canal;
    Pont* m_pont;
    QTimer* m_delai;
    QString m_script;
    QUrl m_adresse;
    bool m_occupe = false;
    bool m_pret = false;
    // Each load's document carries its number in the address's fragment: the end of a load that
    // a newer one replaced must not end the wait (the next calls would reach a document without
    // the editor's script, and a save would write an empty body).
    int m_generation = 0;
    QUrl AdresseChargement(const QUrl& adresse);
    bool m_modifie = false;
};
