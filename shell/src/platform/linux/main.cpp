/*
 * Passes the process arguments to vyt::run and exits with its result.
 */
#include "platform/linux/app.h"

int main(int argc, char** argv) { return vyt::run(argc, argv); }
