#include "Interfase/Form2.h"

namespace dialmera {

void TForm2::MainTimerTimer() {}
void TForm2::DateTimeChange() {}

} // namespace dialmera
