/*
 * Hands the process's arguments to the application class and returns its exit code.
 */
#include "SpryloApp.h"

int main(int argc, char** argv)
{
    return sprylo::SpryloApp::main(argc, argv);
}
