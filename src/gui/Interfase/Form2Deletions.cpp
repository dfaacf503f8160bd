// Deleting journal data from the main window: one row, a day, a month, a year.

#include "Interfase/Form2.h"

namespace dialmera {

void TForm2::DeleteSelectedRow() {}
void TForm2::N6MouseUp() {}
void TForm2::N7MouseUp() {}
void TForm2::N5MouseUp() {}
void TForm2::N8MouseUp() {}

} // namespace dialmera
