/* The floor of a program's start-up: a C program that exits at once. */
int main(void) {
    return 0;
}
