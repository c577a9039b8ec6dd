#pragma once

class SGBD;
class TdmProg;

// The one owner of the program's shared storage, lock and counter objects (`stockage`,
// `verrousAppli`, `compteursAppli`): the start-up makes them, the shutdown ends them, and the
// globals only publish them to the data rules and the screens.
class ObjetsPartages
{
public:
    // Makes the three anew (the earlier ones of this process are ended first) and publishes them.
    static void Creer(SGBD& base, TdmProg& module);
    // The shutdown's first step, while the datasets are open: locks and counters end (their
    // destructors give back what this workstation holds).
    static void LibererVerrousEtCompteurs();
    // After the datasets closed: the storage ends.
    static void LibererStockage();
    // All three, in the shutdown's order.
    static void Liberer();
};
