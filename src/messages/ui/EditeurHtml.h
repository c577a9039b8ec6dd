#pragma once

#include "messages/ui/AttributsCellule.h"
#include "messages/ui/AttributsTableau.h"

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

// What the message page asks of its HTML editor: a file loaded with a completion event, the source
// read and replaced, the modified mark, the busy state, the picture references of the document,
// and the formatting, table and clipboard commands of the editor's toolbar and menu.
// The page works with any editor that gives these; an editor without a command ignores it.
// Nothing here waits: an editor whose document lives elsewhere answers from the state it last
// reported, and Actualiser runs an action once that state caught up with the document.
class EditeurHtml : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    // The commands that take no argument.
    enum class Commande
    {
        Gras,
        Italique,
        Souligne,
        AlignerGauche,
        Centrer,
        AlignerDroite,
        Justifier,
        DiminuerRetrait,
        AugmenterRetrait,
        Puces,
        Numerotation,
        LigneHorizontale,
        Annuler,
        Refaire,
        Couper,
        Copier,
        Coller,
        InsererLigne,
        InsererColonne,
        SupprimerLigne,
        SupprimerColonne,
        ScinderCellule,
        FusionnerCellules,
        // The editor's own dialogs.
        DialogueImage,
        DialogueLien,
        DialogueRecherche
    };

    virtual bool Occupe() const = 0;
    // Runs `suite` once the answers below reflect the document as it stands now (after the load
    // and the commands under way); never when `contexte` went meanwhile. At once by default.
    virtual void Actualiser(QObject* contexte, std::function<void()> suite)
    {
        Q_UNUSED(contexte);
        suite();
    }
    // Stops the operation under way.
    virtual void Arreter() = 0;
    // Starts loading the file; ChargementTermine tells its end (or DelaiDepasse).
    virtual void ChargerFichier(const QString& chemin) = 0;
    virtual void DefinirSource(const QString& source) = 0;
    // The document's source; nothing when the editor cannot answer (no document ready, no answer
    // in time), which must never be taken for an empty body.
    virtual std::optional<QString> LireSource() const = 0;
    // The source to show: empty when the editor cannot answer.
    QString DonnerSource() const { return LireSource().value_or(QString()); }
    virtual bool Modifie() const = 0;
    virtual void DefinirModifie(bool modifie) = 0;
    // The picture references of the document as its source (LireSource) writes them ("&amp;").
    virtual QStringList DonnerImages() const = 0;
    // Pastes the text at the caret.
    virtual void InsererTexte(const QString& texte) = 0;

    virtual void Executer(Commande) {}
    // Whether cut, copy and paste can run now (false for the other commands).
    virtual bool Possible(Commande) const { return false; }

    // What the selection is in: a table (or a cell of it), a cell, several cells.
    virtual bool TableauSelectionne() const { return false; }
    virtual bool CelluleSelectionnee() const { return false; }
    virtual bool PlageSelectionnee() const { return false; }

    // Text and background colours at the caret (invalid when unknown).
    virtual QColor CouleurTexte() const { return {}; }
    virtual void DefinirCouleurTexte(const QColor&) {}
    virtual QColor CouleurFond() const { return {}; }
    virtual void DefinirCouleurFond(const QColor&) {}
    virtual void DefinirPolice(const QString&) {}
    // HTML font size 1 to 7.
    virtual void DefinirTaillePolice(int) {}

    // Tables, through the editor's current attributes: an insertion builds the table from
    // TableAttrs and TableCellAttrs; the reading operations fill them from the selection.
    AttributsTableau TableAttrs;
    AttributsCellule TableCellAttrs;
    virtual void InsererTableau(int /*lignes*/, int /*colonnes*/, const QString& /*titre*/) {}
    // The table at the selection: its size and caption, its attributes into TableAttrs; false when
    // the selection is in no table.
    virtual bool DonnerInfosTableau(int& /*lignes*/, int& /*colonnes*/, QString& /*titre*/) { return false; }
    // TableAttrs written to the table at the selection.
    virtual void AppliquerAttributsTableau() {}
    // The table at the selection given that many rows and columns (added or removed at the end).
    virtual void ModifierTableau(int /*lignes*/, int /*colonnes*/, const QString& /*titre*/) {}
    // The cell at the selection into TableCellAttrs; false when the selection is in no cell.
    virtual bool DonnerAttributsCellule() { return false; }
    // TableCellAttrs written to the cell at the selection.
    virtual void AppliquerAttributsCellule() {}

Q_SIGNALS:
    void ChargementTermine();
    void DelaiDepasse();
    // The editor lost the focus.
    void Sortie();
    // A right click asks for the context menu at that screen point.
    void MenuDemande(const QPoint& global);
    // The answers above may have changed (an editor that reports its state asynchronously).
    void EtatRecu();
};
