// The floor under every batch job, for bench/peers.sh: a program that links
// Qt Core, constructs its application object and ends. Nothing of ours is
// in it, so its whole process shows what any Qt Core program pays to start
// on this machine before it does any work.

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return 0;
}
