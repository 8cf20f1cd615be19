// Which enumeration class of zelvo.enums describes the values of a control or attribute.
#include "runtime/enumtable.h"

const char *zpy_getEnumForControlOrAttrib(int id) {
    switch (id) {
        case 1010: return "LPStatus";
        case 1011: return "MIPStatus";
        case 1053: return "SolStatus";
        case 1268: return "OptimizeType";
        case 1394: return "SolveStatus";
        case 1406: return "IISSolStatus";
        case 8011: return "Presolve";
        case 8013: return "Pricing";
        case 8023: return "DefaultAlg";
        case 8025: return "VariableSelection";
        case 8026: return "NodeSelectionCriteria";
        case 8027: return "BacktrackAlg";
        case 8035: return "OutputDetail";
        case 8044: return "AlwaysNeverAutomatic";
        case 8046: return "CholeskyAlgorithm";
        case 8080: return "BarOrder";
        case 8084: return "OnOff";
        case 8138: return "CutStrategy";
        case 8144: return "AlwaysNeverAutomatic";
        case 8145: return "DualGradient";
        case 8162: return "BranchChoice";
        case 8174: return "DualStrategy";
        case 8193: return "FeasibilityPump";
        case 8194: return "PresolveCoefElim";
        case 8195: return "PresolveDomColumn";
        case 8216: return "HeuristicSearchSelect";
        case 8217: return "HeuristicSearchSelect";
        case 8224: return "AlwaysNeverAutomatic";
        case 8238: return "PreProbing";
        case 8251: return "OnOff";
        case 8252: return "PrimalUnshift";
        case 8254: return "RepairIndefiniteQuadratic";
        case 8266: return "BacktrackAlg";
        case 8281: return "PresolveDomRow";
        case 8282: return "AlwaysNeverAutomatic";
        case 8284: return "AlwaysNeverAutomatic";
        case 8286: return "BarPresolveOps";
        case 8290: return "MipRestart";
        case 8359: return "TunerMode";
        case 8360: return "TunerMethod";
        case 8362: return "TunerTarget";
        case 8365: return "TunerHistory";
        case 8385: return "LPFlags";
        case 8434: return "ComputeLog";
        case 8457: return "MultiObjOps";
        case 8472: return "IISOps";
        case 8483: return "BARHGOps";
        case 8497: return "SDPCutStrategy";
        case 8507: return "BarHGPrecision";
        case 8520: return "MIPStopStage";
        default: return nullptr;
    }
}
