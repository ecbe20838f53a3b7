/* The same dialogue written with C stdio and linked statically: the least a
 * start-up can cost on this machine, to read the program's figure against. */
#include <math.h>
#include <stdio.h>

int main(void)
{
    float nombre = 0;
    printf("\t\t\t\t********** Morvatel ********** \n\n");
    printf("Calcul de la morvatel de : ");
    fflush(stdout);
    if (scanf("%f", &nombre) != 1)
        return 1;
    printf("\nLa morvatel de %g est %g.\n", nombre, sqrt(nombre));
    printf("Appuyez sur une touche pour continuer...");
    fflush(stdout);
    getchar();
    printf("\n");
    return 0;
}
