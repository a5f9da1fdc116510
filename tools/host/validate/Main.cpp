// A stand-alone driver for the validator, for builds without the stand-in host program.
#include "Validate.h"

int main(int argc, char** argv) { return RunValidate(argc, argv); }
