// Program entry of prelvik.
#include "run/run_driver.h"

int main(int argc, char** argv)
{
    return run_program(argc, argv);
}
