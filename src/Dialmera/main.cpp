/*
 * Hands the command line to RunProgram and exits with its result.
 */
#include "Dialmera/Program.h"

int main(int argc, char** argv) {
    return dialmera::RunProgram(argc, argv);
}
