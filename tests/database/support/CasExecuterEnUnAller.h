#pragma once

class SGBD;

// SGBD::ExecuterEnUnAller, one table of cases for every kind, against a table [Messages] holding the
// rows 1 to 5 ([Indice Message] its key, [Titre] text): statements sent together run in order; the
// first that fails stops the rest and throws, and the connection answers the next statement.
class CasExecuterEnUnAller
{
public:
    static void Donnees();
    static void Verifier(SGBD& sgbd);
};
