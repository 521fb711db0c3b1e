#pragma once

// How a printed output ended.
enum class PrintOutcome {
    Printed, // the document is complete and ended
    NothingToPrint, // nothing was drawn and the document was not begun
    Cancelled, // stopped between entries; the document was not ended
};
