#pragma once

class DataSet;

// The columns a grid of the open message's recipients shows, shared by the recipient page and the
// message preview: the three numbering fields and the first `ListeRouge` or `Domaine` after them
// are hidden, `Email` is titled "Email address" and drawn LargeurEmail pixels wide.
class GrilleDestinataires
{
public:
    static constexpr int LargeurEmail = 250;

    // Sets the fields' visibility and titles; true when a visibility changed (views then rebuild
    // their columns).
    static bool ConfigurerChamps(DataSet& destinataires);
};
