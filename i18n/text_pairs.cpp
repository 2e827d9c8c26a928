// The catalogue rows. English keys match byte for byte (case, punctuation,
// trailing spaces, "##" suffixes); rows with "{}" are templates whose Spanish
// keeps the placeholders in the English order, "{=}" where the capture is a
// path, a name, a size or a code that stays as it is. Templates are tried in
// table order, so one whose captures may hold "  ·  " or end in words of
// another template goes before that one. The numbered rows are the original
// list; blocks added since are named after their module.
// Terms: build = compilación/compilar, disc image = imagen de disco,
// memory card = tarjeta de memoria, save = partida, backup = copia,
// log = registro, report = informe, settings = ajustes, setup =
// configuración (the Home card: Preparación, whose capitals must fit),
// release = versión, source = código, default = predeterminada (the
// folder), drive = unidad, sheet = panel, the Build tools step =
// Herramientas. Quotes are «», a parenthetical dash a colon or a raya (—).
// Sentences address the user as tú, buttons use the infinitive;
// "launcher", "port" and product names stay as they are.

#include "i18n/i18n.h"

#include <iterator>

namespace i18n {

// Supplies the constant rows from which buildCatalogue fills its hash table of exact keys and its
// ordered list of templates. A text is looked up as an exact key first, so a row without "{}"
// beats every template wherever it stands; order matters only among templates and repeated keys,
// such as "Game". Captures taken by "{}" go through the same lookup, so short rows also serve as
// parts of longer ones: "The game crashed (aborted). ..." fills its Spanish with "abortado" from
// the "aborted" row. Exact slots and template checks keep views into these literals, so the
// strings must live as long as the process.
const TextPair textPairs[] = {
    /*001*/ {"Play", "Jugar"},
    /*002*/ {"Play##done", "Jugar"},
    /*003*/ {"CRESTLINE NIGHTS", "CRESTLINE NIGHTS"},
    /*004*/ {"Harbor Bay Tales", "Harbor Bay Tales"},
    /*005*/ {"HARBOR BAY, 1998", "HARBOR BAY, 1998"},
    /*006*/
    {"The PS2 classic, zedavoiled for this PC.", "El clásico de PS2, zedavoilado para este PC."},
    /*007*/ {"Zedavoiled for PC", "Zedavoilado para PC"},
    /*008*/
    {"The launcher comes back when the game ends.", "El launcher vuelve cuando termina el juego."},
    /*009*/ {"It comes back when the game ends", "Vuelve cuando termina el juego"},
    /*010*/ {"Close the launcher", "Cerrar el launcher"},
    /*011*/ {"Minimize the launcher", "Minimizar el launcher"},
    /*012*/ {"Checking...", "Comprobando..."},
    /*013*/ {"Check again", "Comprobar de nuevo"},
    /*014*/
    {"The check of this PC gave no answer.", "La comprobación de este PC no dio respuesta."},
    /*015*/ {"Update the build", "Actualizar la compilación"},
    /*016*/ {"NEW", "NUEVO"},
    /*017*/
    {"the source changed since the last build", "el código cambió desde la última compilación"},
    /*018*/ {"A newer build is ready to make.", "Puedes hacer una compilación más reciente."},
    /*019*/ {"Continue setup", "Seguir configurando"},
    /*020*/ {"Open the log", "Abrir el registro"},
    /*021*/ {"Dismiss", "Descartar"},
    /*022*/ {"Everything is ready", "Todo está listo"},
    /*023*/ {"Setup", "Preparación"},
    /*024*/
    {"Your memory card, backed up on demand", "Tu tarjeta de memoria, con copias cuando quieras"},
    /*025*/ {"Saves", "Partidas"},
    /*026*/ {"Restart to finish", "Falta reiniciar"},
    /*027*/ {"Update available", "Nueva versión"},
    /*028*/ {"Updates", "Versiones"},
    /*029*/ {"Built just now", "Compilado hace un momento"},
    /*030*/ {"Built yesterday", "Compilado ayer"},
    /*031*/ {"Couldn't check", "No se pudo comprobar"},
    /*032*/ {"1 thing to look at", "1 cosa que revisar"},
    /*033*/ {"Worth fixing", "Conviene corregirlo"},
    /*034*/ {"Folder", "Carpeta"},
    /*035*/ {"Disc", "Disco"},
    /*036*/ {"Build tools", "Herramientas"},
    /*037*/ {"Game", "Juego"},
    /*038*/ {"Checking this PC...", "Comprobando este PC..."},
    /*039*/ {"Looks good", "Está bien"},
    /*040*/ {"Not chosen yet", "Aún sin elegir"},
    /*041*/ {"USA, verified", "EE. UU., verificado"},
    /*042*/ {"File not found", "Archivo no encontrado"},
    /*043*/ {"Not an .iso", "No es un .iso"},
    /*044*/ {"Not the supported disc", "No es el disco compatible"},
    /*045*/ {"Installing", "Instalando"},
    /*046*/ {"Processor too old", "Procesador demasiado antiguo"},
    /*047*/ {"Needs installing", "Sin instalar"},
    /*048*/ {"Git missing", "Falta Git"},
    /*049*/ {"Ready", "Listas"},  // the Build tools step: las herramientas
    /*050*/ {"Building", "Compilando"},
    /*051*/ {"Built, up to date", "Compilado y al día"},
    /*052*/ {"Needs an update", "Desactualizado"},
    /*053*/ {"Not built yet", "Aún sin compilar"},
    /*054*/ {"Where it's built", "Dónde se compila"},
    /*055*/
    {"The game is compiled into a folder of its own. It can go on another drive with more room; a "
     "short local folder works best.",
     "El juego se compila en una carpeta propia. Puede estar en otra unidad con más espacio; lo "
     "mejor es una carpeta local de ruta corta."},
    /*056*/ {"Continue", "Continuar"},
    /*057*/ {"Build folder", "Carpeta de compilación"},
    /*058*/ {"Where the game is built.", "Dónde se compila el juego."},
    /*059*/ {"Source folder", "Carpeta del código"},
    /*060*/ {"Location", "Ubicación"},
    /*061*/ {"Free space", "Espacio libre"},
    /*062*/ {"DEFAULT", "PREDETERMINADA"},
    /*063*/ {"CHOSEN", "ELEGIDA"},
    /*064*/ {"Choose another folder", "Elegir otra carpeta"},
    /*065*/ {"Choose another", "Elegir otra"},
    /*066*/ {"Use the default", "Usar la predeterminada"},
    /*067*/ {"Open", "Abrir"},
    /*068*/ {"Open##build", "Abrir"},
    /*069*/ {"Open in Explorer", "Abrir en el Explorador"},
    /*070*/ {"Show in Finder", "Mostrar en el Finder"},
    /*071*/ {"Open the folder", "Abrir la carpeta"},
    /*072*/ {"Quit the game to change it.", "Cierra el juego para cambiarla."},
    /*073*/
    {"The built game, its settings and logs: about 1 to 3 GB.",
     "El juego compilado, sus ajustes y registros: entre 1 y 3 GB aprox."},
    /*074*/
    {"The launcher, its scripts and the zedavoiled code (0.2 GB). Move it by moving the whole "
     "folder.",
     "El launcher, sus scripts y el código zedavoilado (0,2 GB). Para moverlo, mueve la carpeta "
     "entera."},
    /*075*/ {"Your disc", "Tu disco"},
    /*076*/
    {"Your own copy of CRN: Harbor Bay Tales for the PS2 (USA, QXTR-60817) as a disc image. The "
     "game is zedavoiled from it and reads its files from it while you play.",
     "Tu propio ejemplar de CRN: Harbor Bay Tales para PS2 (EE. UU., QXTR-60817) como imagen de "
     "disco. El juego se zedavoila a partir de ella y lee de ella sus archivos mientras juegas."},
    /*077*/ {"Choose your .iso", "Elegir tu .iso"},
    /*078*/ {"Copy from a DVD drive", "Copiar de una unidad de DVD"},
    /*079*/ {"Search again", "Buscar de nuevo"},
    /*080*/
    {"No Harbor Bay Tales .iso in Downloads, Desktop, Documents or this folder.",
     "No hay ningún .iso de Harbor Bay Tales en Descargas, Escritorio, Documentos ni en esta "
     "carpeta."},
    /*081*/ {"Drop it to use it", "Suéltalo para usarlo"},
    /*082*/ {"NOT AN ISO", "NO ES UN ISO"},
    /*083*/ {"NOT SUPPORTED", "NO COMPATIBLE"},
    /*084*/ {"VERIFIED", "VERIFICADO"},
    /*085*/ {"NOT FOUND", "NO ENCONTRADO"},
    /*086*/ {"Drop your .iso onto this window", "Suelta tu .iso en esta ventana"},
    /*087*/
    {"Or choose it, or copy it from a disc in a DVD drive.",
     "O elígelo, o cópialo de un disco en una unidad de DVD."},
    /*088*/ {"Or choose it.", "O elígelo."},
    /*089*/ {"Choose a disc image", "Elegir una imagen de disco"},
    /*090*/
    {"Put the disc in a DVD drive of this PC. It is copied to an .iso (about 3.9 GB, a few "
     "minutes) and used from then on.",
     "Pon el disco en una unidad de DVD de este PC. Se copia a un .iso (unos 3,9 GB, pocos "
     "minutos), que se usa a partir de entonces."},
    /*091*/ {"No DVD drive found on this PC.", "No se encontró ninguna unidad de DVD en este PC."},
    /*092*/ {"Copy to an .iso...", "Copiar a un .iso..."},
    /*093*/ {"Look again", "Volver a buscar"},
    /*094*/ {"Close##drives", "Cerrar"},
    /*095*/ {"Install the Command Line Tools", "Instalar las Command Line Tools"},
    /*096*/ {"Install packages", "Instalar paquetes"},
    /*097*/ {"Add the Clang tools", "Añadir las herramientas Clang"},
    /*098*/ {"Update Visual Studio", "Actualizar Visual Studio"},
    /*099*/ {"Install build tools", "Instalar herramientas"},
    /*100*/ {"Install in a terminal", "Instalar en un terminal"},
    /*101*/ {"about 6 GB", "unos 6 GB"},
    /*102*/
    {"The game is compiled on your PC with clang (llvm-mingw), which the first build downloads by "
     "itself. Nothing of the game is downloaded - only the compiler.",
     "El juego se compila en tu PC con clang (llvm-mingw), que la primera compilación descarga por "
     "sí sola. No se descarga nada del juego: solo el compilador."},
    /*103*/
    {"The game is compiled on your PC with Microsoft's free C++ tools and clang. Nothing of the "
     "game is downloaded - only the compiler.",
     "El juego se compila en tu PC con las herramientas gratuitas de C++ de Microsoft y clang. No "
     "se descarga nada del juego: solo el compilador."},
    /*104*/
    {"The game is compiled on your Mac with Apple's clang, from the free Command Line Tools. "
     "Nothing of the game is downloaded - only the open-source libraries it builds with.",
     "El juego se compila en tu Mac con el clang de Apple, de las Command Line Tools gratuitas. No "
     "se descarga nada del juego: solo las bibliotecas de código abierto que usa."},
    /*105*/
    {"The game is compiled on your PC with clang and your distribution's packages. Nothing of the "
     "game is downloaded - only the compiler and libraries.",
     "El juego se compila en tu PC con clang y los paquetes de tu distribución. No se descarga "
     "nada del juego: solo el compilador y las bibliotecas."},
    /*106*/ {"Processor", "Procesador"},
    /*107*/ {"Compiler", "Compilador"},
    /*108*/ {"Libraries", "Bibliotecas"},
    /*109*/ {"Bundled with this release", "Incluidas en esta versión"},
    /*110*/ {"Python", "Python"},
    /*111*/ {"Memory", "Memoria"},
    /*112*/ {"PC memory", "Memoria del PC"},
    /*113*/ {"Get Git", "Obtener Git"},
    /*114*/ {"The build tools are installed.", "Las herramientas de compilación están instaladas."},
    /*115*/ {"Build the game", "Compilar el juego"},
    /*116*/ {"Build again", "Compilar de nuevo"},
    /*117*/ {"Build type", "Tipo de compilación"},
    /*118*/ {"Standard", "Estándar"},
    /*119*/ {"Quick to build", "Compilación rápida"},
    /*120*/ {"Fastest game", "Juego más rápido"},
    /*121*/
    {"Optimised (ThinLTO). What most players want.",
     "Optimizado (ThinLTO). Lo que quiere la mayoría."},
    /*122*/
    {"Builds faster; the game runs a little slower.",
     "Compila más rápido; el juego va un poco más lento."},
    /*123*/
    {"Adds about 30 minutes: the game is played once, hidden, to tune the build.",
     "Añade unos 30 minutos: el juego se ejecuta una vez, oculto, para afinar la compilación."},
    /*124*/
    {"Updating takes minutes: only what changed is compiled again.",
     "Actualizar lleva minutos: solo se vuelve a compilar lo que cambió."},
    /*125*/
    {"The first build takes 10 to 60 minutes depending on the PC, once. The PC stays usable "
     "meanwhile, and if it stops, building again continues where it stopped.",
     "La primera compilación tarda de 10 a 60 minutos según el PC, una sola vez. Mientras tanto "
     "puedes seguir usando el PC, y si se detiene, al compilar de nuevo sigue donde se quedó."},
    /*126*/ {"UP TO DATE", "AL DÍA"},
    /*127*/ {"NOT BUILT YET", "SIN COMPILAR"},
    /*128*/ {"NEEDS AN UPDATE", "DESACTUALIZADO"},
    /*129*/ {"Close##setup", "Cerrar"},
    /*130*/ {"Checking", "Comprobando"},
    /*131*/ {"Missing", "Falta"},
    /*132*/ {"IN PROGRESS", "EN CURSO"},
    /*133*/ {"STOPPED", "DETENIDO"},
    /*134*/ {"DIDN'T WORK", "NO FUNCIONÓ"},
    /*135*/ {"DONE", "HECHO"},
    /*136*/ {"Starting", "Iniciando"},
    /*137*/ {"Try again", "Reintentar"},
    /*138*/
    {"Stopped. Starting again continues where it stopped.",
     "Detenido. Al empezar otra vez sigue donde se quedó."},
    /*139*/ {"Close##done", "Cerrar"},
    /*140*/ {"Restart##done", "Reiniciar"},
    /*141*/ {"Later##done", "Más tarde"},
    /*142*/ {"Later", "Más tarde"},
    /*143*/ {"OK##done", "Aceptar"},
    /*144*/ {"Show the report", "Mostrar el informe"},
    /*145*/ {"Start again", "Empezar otra vez"},
    /*146*/ {"Hide details", "Ocultar detalles"},
    /*147*/ {"Show details", "Mostrar detalles"},
    /*148*/ {"Stopping...", "Deteniendo..."},
    /*149*/ {"The game's files are in place.", "Los archivos del juego están en su sitio."},
    /*150*/
    {"The report is ready: a zip of the logs, no game files, no saves.",
     "El informe está listo: un zip de los registros, sin archivos del juego ni partidas."},
    /*151*/
    {"Saves restored. The card as it was is in a backup too.",
     "Partidas restauradas. La tarjeta tal como estaba también queda en una copia."},
    /*152*/ {"Updating", "Actualizando"},
    /*153*/ {"Downloading the new release", "Descargando la nueva versión"},
    /*154*/ {"Putting the new release in place", "Instalando la nueva versión"},
    /*155*/ {"Putting the game's files in place", "Instalando los archivos del juego"},
    /*156*/ {"Building the game", "Compilando el juego"},
    /*157*/ {"Extracting the executable from your disc", "Extrayendo el ejecutable de tu disco"},
    /*158*/ {"Building the zedavoiler", "Compilando el zedavoiler"},
    /*159*/ {"Translating MIPS to C++", "Traduciendo MIPS a C++"},
    /*160*/ {"Compiling VU1 microcode", "Compilando el microcódigo VU1"},
    /*161*/ {"Compiling the game", "Compilando el código del juego"},
    /*162*/
    {"Linking and optimising the game (ThinLTO)", "Enlazando y optimizando el juego (ThinLTO)"},
    /*163*/ {"Listing backups", "Listando las copias"},
    /*164*/ {"A task", "Una tarea"},
    /*165*/ {"The task", "La tarea"},
    /*166*/ {"OK", "Aceptar"},
    /*167*/ {"Cancel", "Cancelar"},
    /*168*/ {"Build here", "Compilar aquí"},
    /*169*/ {"Build here?", "¿Compilar aquí?"},
    /*170*/ {"Can't build there", "No se puede compilar ahí"},
    /*171*/ {"Already building there", "Ya se compila ahí"},
    /*172*/ {"The default, next to the source. ", "La predeterminada, junto al código. "},
    /*173*/
    {"A build folder already there is used again. ",
     "Se reutiliza la carpeta de compilación que ya había. "},
    /*174*/ {"Restore this backup?", "¿Restaurar esta copia?"},
    /*175*/ {"Restore", "Restaurar"},
    /*176*/ {"Stop and close?", "¿Detener y cerrar?"},
    /*177*/ {"Stop and close", "Detener y cerrar"},
    /*178*/ {"Keep it running", "Dejarla en marcha"},
    /*179*/ {"Stop now?", "¿Detener ahora?"},
    /*180*/ {"Stop", "Detener"},
    /*181*/ {"Keep going", "Seguir"},
    /*182*/ {"MEMORY CARD", "TARJETA DE MEMORIA"},
    /*183*/
    {"Your saves are kept apart from the game, so updates and rebuilds never touch them.",
     "Tus partidas se guardan aparte del juego, así que las actualizaciones y recompilaciones "
     "nunca las tocan."},
    /*184*/ {"Back up now", "Hacer una copia"},
    /*185*/ {"BACKUPS", "COPIAS"},
    /*186*/ {"Loading...", "Cargando..."},
    /*187*/
    {"None yet. A backup is a zip of the card, with the order the game needs.",
     "Aún no hay ninguna. Una copia es un zip de la tarjeta, con el orden que necesita el juego."},
    /*188*/ {"Quit the game to restore a backup.", "Cierra el juego para restaurar una copia."},
    /*189*/ {"Open the backups folder", "Abrir la carpeta de copias"},
    /*190*/
    {"Back up and restore your memory card.", "Haz copias de tu tarjeta de memoria y restáuralas."},
    /*191*/ {"WHEN THE GAME STARTS", "AL INICIAR EL JUEGO"},
    /*192*/ {"Keep the launcher open", "Mantener el launcher abierto"},
    /*193*/ {"UPDATES", "VERSIONES"},  // as the Home card that opens it
    /*194*/ {"This version", "Esta versión"},
    /*195*/
    {"Update this folder with git pull, then build again (Update the build on Home).",
     "Actualiza esta carpeta con git pull y vuelve a compilar (Actualizar la compilación en la "
     "pantalla principal)."},
    /*196*/
    {"Restart the launcher to use the new version, then update the build.",
     "Reinicia el launcher para usar la nueva versión y luego actualiza la compilación."},
    /*197*/ {"Restart", "Reiniciar"},
    /*198*/ {"Update now", "Actualizar ahora"},
    /*199*/ {"What's new", "Novedades"},
    /*200*/ {"Check for a new release at start", "Buscar una versión nueva al iniciar"},
    /*201*/
    {"One request to GitHub; nothing about you or your PC is sent.",
     "Una sola consulta a GitHub; no se envía nada sobre ti ni sobre tu PC."},
    /*202*/ {"Check now", "Buscar ahora"},
    /*203*/ {"APPEARANCE", "APARIENCIA"},
    /*204*/ {"System", "Sistema"},
    /*205*/ {"Light", "Claro"},
    /*206*/ {"Dark", "Oscuro"},
    /*207*/ {"Always dark.", "Siempre oscuro."},
    /*208*/ {"Always light.", "Siempre claro."},
    /*209*/ {"LANGUAGE / IDIOMA", "IDIOMA / LANGUAGE"},
    /*210*/
    {"The launcher's, the trainer's (F5) and the rows the port adds to the pause menu. The game's "
     "own text is the disc's.",
     "Los textos del launcher, del trainer (F5) y de las filas que el port añade al menú de pausa. "
     "El texto propio del juego es el del disco."},
    /*211*/ {"THIS LAUNCHER", "ESTE LAUNCHER"},
    /*212*/ {"Reduce motion", "Reducir animaciones"},
    /*213*/
    {"Everything moves at once instead of animating, and Home's scene stands still.",
     "Todo cambia al instante en vez de animarse, y la escena de la pantalla principal se queda "
     "quieta."},
    /*214*/ {"Add a shortcut to the desktop", "Añadir acceso directo al escritorio"},
    /*215*/
    {"Shortcut \"CRN Harbor Bay Tales\" added to the desktop",
     "Acceso directo «CRN Harbor Bay Tales» añadido al escritorio"},
    /*216*/
    {"The game's own settings - graphics, widescreen, controls, sound - are in the game: press F2 "
     "while playing.",
     "Los ajustes propios del juego —gráficos, pantalla panorámica, controles, sonido— están en "
     "el juego: pulsa F2 mientras juegas."},
    /*217*/ {"REPORT A PROBLEM", "INFORMAR DE UN PROBLEMA"},
    /*218*/
    {"Makes a zip of the build's and the game's logs and what this PC has - no game files, no "
     "saves - to attach to your bug report.",
     "Crea un zip con los registros de la compilación y del juego y con lo que tiene este PC "
     "—sin archivos del juego ni partidas— para adjuntarlo a tu informe de fallo."},
    /*219*/ {"Make a report", "Crear un informe"},
    /*220*/ {"FILES", "ARCHIVOS"},
    /*221*/ {"The game's last log", "Último registro del juego"},
    /*222*/ {"Build log", "Registro de compilación"},
    /*223*/ {"README", "Léame"},
    /*224*/ {"KEYBOARD", "TECLADO"},
    /*225*/ {"Enter", "Intro"},
    /*226*/ {"The highlighted action (Play, Build...)", "La acción resaltada (Jugar, Compilar...)"},
    /*227*/ {"Esc", "Esc"},
    /*228*/ {"Close a sheet or a dialog", "Cerrar un panel o un diálogo"},
    /*229*/ {"This help", "Esta ayuda"},
    /*230*/ {"The log of a running task", "El registro de una tarea en curso"},
    /*231*/ {"Move between controls", "Moverse entre controles"},
    /*232*/ {"ABOUT", "ACERCA DE"},
    /*233*/ {"Version", "Versión"},
    /*234*/
    {"This launcher and the port are unofficial: the Crestline Nights franchise belongs to its "
     "maker and publisher, and the port contains no game code or data.",
     "Este launcher y el port no son oficiales: la saga Crestline Nights pertenece a su "
     "desarrolladora y a su editora, y el port no contiene código ni datos del juego."},
    /*235*/ {"Settings", "Ajustes"},
    /*236*/
    {"The launcher's own options. The game's are in the game (F2).",
     "Las opciones del propio launcher. Las del juego están en el juego (F2)."},
    /*237*/ {"Help", "Ayuda"},
    /*238*/
    {"When something goes wrong, the logs say why.",
     "Cuando algo falla, los registros dicen por qué."},
    /*239*/ {"Close (Esc)", "Cerrar (Esc)"},
    /*240*/ {"Close", "Cerrar"},
    /*241*/ {"Something went wrong", "Algo salió mal"},
    /*242*/ {"No disc image", "No hay imagen de disco"},
    /*243*/
    {"Choose your CRN: Harbor Bay Tales (USA) .iso on the Disc step.",
     "Elige tu .iso de CRN: Harbor Bay Tales (EE. UU.) en el paso Disco."},
    /*244*/ {"The disc image is gone", "La imagen de disco ya no está"},
    /*245*/
    {"It was moved or deleted: choose it again on the Disc step.",
     "Se movió o se borró: vuelve a elegirla en el paso Disco."},
    /*246*/ {"This is not the supported disc", "Este no es el disco compatible"},
    /*247*/
    {"Only CRN: Harbor Bay Tales for the USA (QXTR-60817) works. Choose another image.",
     "Solo funciona CRN: Harbor Bay Tales de EE. UU. (QXTR-60817). Elige otra imagen."},
    /*248*/ {"A download failed", "Falló una descarga"},
    /*249*/
    {"The first build downloads libraries. Check the internet connection and try again (a release "
     "with a deps folder needs none).",
     "La primera compilación descarga bibliotecas. Comprueba la conexión a internet y vuelve a "
     "intentarlo (una versión con carpeta deps no necesita ninguna)."},
    /*250*/ {"Setting up the build failed", "Falló la configuración de la compilación"},
    /*251*/
    {"Open the log for the details, or copy a report for help.",
     "Abre el registro para ver los detalles, o crea un informe para pedir ayuda."},
    /*252*/ {"The drive is full", "La unidad está llena"},
    /*253*/
    {"Free some space (a build needs about 3 GB) and build again.",
     "Libera espacio (una compilación necesita unos 3 GB) y vuelve a compilar."},
    /*254*/ {"A path is too long for Windows", "Una ruta es demasiado larga para Windows"},
    /*255*/ {"A file was locked", "Un archivo estaba bloqueado"},
    /*256*/
    {"Often an antivirus scanning the build, or a cloud-synced folder. Build again; if it keeps "
     "happening, add the folder to Windows Security's exclusions or move it out of OneDrive.",
     "Suele ser un antivirus que analiza la compilación, o una carpeta sincronizada con la nube. "
     "Vuelve a compilar; si sigue pasando, añade la carpeta a las exclusiones de Seguridad de "
     "Windows o sácala de OneDrive."},
    /*257*/ {"The PC ran out of memory", "El PC se quedó sin memoria"},
    /*258*/
    {"Close other programs and build again; it continues where it stopped.",
     "Cierra otros programas y vuelve a compilar; sigue donde se quedó."},
    /*259*/ {"Files are dated in the future", "Hay archivos con fecha futura"},
    /*260*/
    {"Some files in the folder are newer than the PC's clock, so the build keeps starting over. "
     "Check that Windows' clock and time zone are right, then build again.",
     "Algunos archivos de la carpeta son más recientes que el reloj del PC, así que la compilación "
     "vuelve a empezar una y otra vez. Comprueba que el reloj y la zona horaria de Windows sean "
     "correctos y vuelve a compilar."},
    /*261*/ {"The build failed", "La compilación falló"},
    /*262*/ {"Zedavoiling the game failed", "Falló el zedavoilado del juego"},
    /*263*/
    {"This processor is too old for the game",
     "Este procesador es demasiado antiguo para el juego"},
    /*264*/
    {"The game needs a processor with SSE4.2: an Intel Core i (2008) or AMD Bulldozer (2011) or "
     "newer.",
     "El juego necesita un procesador con SSE4.2: un Intel Core i (2008) o AMD Bulldozer (2011) o "
     "posterior."},
    /*265*/
    {"A program used an instruction this processor doesn't have",
     "Un programa usó una instrucción que este procesador no tiene"},
    /*266*/
    {"It was built for a newer processor. Build again: the build is set up for this PC's "
     "processor. If it happens again, copy a report for help.",
     "Se compiló para un procesador más nuevo. Vuelve a compilar: la compilación se ajusta al "
     "procesador de este PC. Si vuelve a pasar, crea un informe para pedir ayuda."},
    /*267*/ {"A program is missing a library", "A un programa le falta una biblioteca"},
    /*268*/ {"The installer wasn't allowed to run", "No se permitió ejecutar el instalador"},
    /*269*/
    {"Installing the build tools needs administrator rights: accept the Windows prompt.",
     "Instalar las herramientas de compilación requiere permisos de administrador: acepta el aviso "
     "de Windows."},
    /*270*/ {"The installer didn't finish", "El instalador no terminó"},
    /*271*/ {"Restart Windows to finish", "Reinicia Windows para terminar"},
    /*272*/
    {"The installer needs a restart before the tools work.",
     "El instalador necesita un reinicio para que las herramientas funcionen."},
    /*273*/ {"A tool could not run", "Una herramienta no pudo ejecutarse"},
    /*274*/
    {"Python stopped with an error: open the log.",
     "Python se detuvo con un error: abre el registro."},
    /*275*/ {"This is a git checkout", "Es un repositorio de git"},
    /*276*/
    {"Update it with git pull, then build again.", "Actualízalo con git pull y vuelve a compilar."},
    /*277*/ {"That folder can't be used", "Esa carpeta no se puede usar"},
    /*278*/ {"Choose another folder for the build.", "Elige otra carpeta para la compilación."},
    /*279*/ {"No connection", "Sin conexión"},
    /*280*/
    {"Check the internet connection and try again.",
     "Comprueba la conexión a internet y vuelve a intentarlo."},
    /*281*/
    {"The update couldn't replace every file",
     "La actualización no pudo reemplazar todos los archivos"},
    /*282*/ {"Packages the build needs are missing", "Faltan paquetes que la compilación necesita"},
    /*283*/ {"No password prompt could be shown", "No se pudo mostrar la petición de contraseña"},
    /*284*/ {"The password prompt was cancelled", "Se canceló la petición de contraseña"},
    /*285*/
    {"Installing packages needs your password: use \"Install packages\" again and enter it.",
     "Instalar paquetes requiere tu contraseña: usa «Instalar paquetes» otra vez e introdúcela."},
    /*286*/ {"The package manager didn't finish", "El gestor de paquetes no terminó"},
    /*287*/
    {"Something else held a file of the build. Build again.",
     "Otro programa tenía abierto un archivo de la compilación. Vuelve a compilar."},
    /*288*/
    {"Check the clock and time zone, then build again.",
     "Comprueba el reloj y la zona horaria y vuelve a compilar."},
    /*289*/
    {"Apple's Command Line Tools aren't installed",
     "Las Command Line Tools de Apple no están instaladas"},
    /*290*/ {"The Command Line Tools didn't install", "Las Command Line Tools no se instalaron"},
    /*291*/ {"Move the launcher to Applications first", "Primero mueve el launcher a Aplicaciones"},
    /*292*/ {"This Mac has an Intel processor", "Este Mac tiene un procesador Intel"},
    /*293*/
    {"The macOS version of the game is for Apple Silicon Macs (M1 and newer).",
     "La versión del juego para macOS es para Mac con Apple Silicon (M1 y posteriores)."},
    /*294*/
    {"Visual Studio's C++ tools aren't installed",
     "Las herramientas de C++ de Visual Studio no están instaladas"},
    /*295*/ {"Visual Studio has no C++ tools", "Visual Studio no tiene las herramientas de C++"},
    /*296*/ {"The C++ Clang tools are missing", "Faltan las herramientas Clang de C++"},
    /*297*/ {"Visual Studio's clang is too old", "El clang de Visual Studio es demasiado antiguo"},
    /*298*/
    {"Update Visual Studio: open the Visual Studio Installer and choose Update.",
     "Actualiza Visual Studio: abre el Visual Studio Installer y elige Actualizar."},
    /*299*/ {"CMake couldn't be found or downloaded", "No se pudo encontrar ni descargar CMake"},
    /*300*/
    {"Visual Studio's environment could not be set up",
     "No se pudo preparar el entorno de Visual Studio"},
    /*301*/
    {"Repair Visual Studio from the Visual Studio Installer (More > Repair).",
     "Repara Visual Studio desde el Visual Studio Installer (Más > Reparar)."},
    /*302*/ {"BUTTONS", "BOTONES"},
    /*303*/ {"Secondary", "Secundario"},
    /*304*/ {"Ghost", "Fantasma"},
    /*305*/ {"Danger", "Peligro"},
    /*306*/ {"Disabled", "Desactivado"},
    /*307*/ {"An icon button", "Un botón de icono"},
    /*308*/ {"CONTROLS", "CONTROLES"},
    /*309*/ {"STATUS", "ESTADO"},
    /*310*/ {"Running", "En marcha"},
    /*311*/ {"Good", "Bien"},
    /*312*/ {"Warning", "Aviso"},
    /*313*/ {"Failed", "Error"},
    /*314*/ {"PROGRESS", "PROGRESO"},
    /*315*/ {"CARD AND LOG", "TARJETA Y REGISTRO"},
    /*316*/ {"A card", "Una tarjeta"},
    /*317*/
    {"Raised from the background by a soft shadow, with a hairline edge catching the light.",
     "Se eleva del fondo con una sombra suave y un borde finísimo que atrapa la luz."},
    /*318*/ {"Game", "Juego"},
    /*319*/ {"Game settings", "Ajustes del juego"},
    /*320*/
    {"The game's own settings. What you change here is used the next time the game starts.",
     "Los ajustes propios del juego. Lo que cambies aquí se usa la próxima vez que se inicie el "
     "juego."},
    /*321*/ {"Point at a setting to read what it does.", "Señala un ajuste para ver qué hace."},
    /*322*/ {"Press a key...", "Pulsa una tecla..."},
    /*323*/ {"Click again to confirm", "Otro clic para confirmar"},
    /*324*/
    {"Done: the game starts with these settings.", "Hecho: el juego se inicia con estos ajustes."},
    /*325*/ {"Restore this page's defaults", "Restablecer valores de esta página"},
    /*326*/
    {"Build the game first: these are its own settings, and the game describes them.",
     "Compila el juego primero: son sus propios ajustes, y es el juego quien los describe."},
    /*327*/
    {"The game didn't describe its settings: open the game's log, or build again.",
     "El juego no describió sus ajustes: abre el registro del juego o vuelve a compilar."},
    /*328*/
    {"The game is running: aspect ratio, HUD, frame rate cap and volume change in its pause menu "
     "(Display, Audio), the rest here once it is closed.",
     "El juego está en marcha: la relación de aspecto, el HUD, el límite de fotogramas y el "
     "volumen se cambian en su menú de pausa (Pantalla, Audio); el resto, aquí cuando se cierre."},
    /*329*/
    {"The launcher's own options. The game's are under Game.",
     "Las opciones del propio launcher. Las del juego están en Juego."},
    /*330*/
    {"The game's own settings - graphics, widescreen, controls, sound - are under Game in the "
     "title bar; aspect ratio, HUD, frame rate cap and volume also in the game's pause menu "
     "(Display, Audio).",
     "Los ajustes propios del juego —gráficos, pantalla panorámica, controles, sonido— están en "
     "Juego, en la barra de título; la relación de aspecto, el HUD, el límite de fotogramas y el "
     "volumen, también en el menú de pausa del juego (Pantalla, Audio)."},
    /*331*/ {"Open the game's settings", "Abrir los ajustes del juego"},
    // Game settings sheet: a failed write of hbt.ini; the reason is the system's.
    {"Could not save the game's settings: {}", "No se pudieron guardar los ajustes del juego: {=}"},
    // --- launcher core: task titles, notices, game-end messages, failure
    // hints, disc verdicts, file dialogs and the texts the screens compose.
    // Ahead of the other templates: these start with fixed words, and a path
    // they carry ("{=}", as it is) must not reach "{} saves" or "{}  ·  {}".
    // The refusal of a folder, script or interpreter another user could
    // change, one row per reason; the build folder's lock.
    {"HBTLauncher does not run the game's scripts from {} (it belongs to another user): another "
     "user could change them. Make the folder yours and writable only by you.",
     "HBTLauncher no ejecuta los scripts del juego desde {=} (es de otro usuario): otro usuario "
     "podría cambiarlos. Haz tuya la carpeta y que solo tú puedas escribir en ella."},
    {"HBTLauncher does not run the game's scripts from {} (every user can write to it): another "
     "user could change them. Make the folder yours and writable only by you.",
     "HBTLauncher no ejecuta los scripts del juego desde {=} (cualquier usuario puede escribir "
     "ahí): otro usuario podría cambiarlos. Haz tuya la carpeta y que solo tú puedas escribir en "
     "ella."},
    {"HBTLauncher does not run the game's scripts from {} (its group can write to it): another "
     "user could change them. Make the folder yours and writable only by you.",
     "HBTLauncher no ejecuta los scripts del juego desde {=} (su grupo puede escribir ahí): otro "
     "usuario podría cambiarlos. Haz tuya la carpeta y que solo tú puedas escribir en ella."},
    {"the build folder {} is in use by another program; wait until it has ended",
     "la carpeta de compilación {=} está en uso por otro programa; espera a que termine"},
    {"the build folder {} is in use by the build tool that {} started; wait until it has ended",
     "la carpeta de compilación {=} está en uso por la herramienta de compilación que inició {=}; "
     "espera a que termine"},
    {"the build folder {} is in use by {}; wait until it has ended",
     "la carpeta de compilación {=} está en uso por {=}; espera a que termine"},
    {"cannot lock the build folder: {} (a folder stands in its place)",
     "no se puede bloquear la carpeta de compilación: {=} (hay una carpeta en su lugar)"},
    {"cannot lock the build folder: {} (something keeps taking its place)",
     "no se puede bloquear la carpeta de compilación: {=} (algo vuelve a ocupar su lugar)"},
    {"cannot lock the build folder: {} ({})",
     "no se puede bloquear la carpeta de compilación: {=} ({=})"},
    {"Installing the packages the build needs",
     "Instalando los paquetes que necesita la compilación"},
    {"Backing up your saves", "Haciendo una copia de tus partidas"},
    {"Restoring saves", "Restaurando las partidas"},
    {"Making a report", "Creando un informe"},
    {"Checking for updates", "Buscando actualizaciones"},
    {"Checking the folder", "Comprobando la carpeta"},
    {"Changing the build folder", "Cambiando la carpeta de compilación"},
    {"Looking for discs", "Buscando discos"},
    {"Copying the disc", "Copiando el disco"},
    // A task that stopped, named as a sentence's subject; before the row for
    // any other title.
    {"Putting the game's files in place stopped (exit code {})",
     "La instalación de los archivos del juego se detuvo (código de salida {=})"},
    {"Building the game stopped (exit code {})",
     "La compilación del juego se detuvo (código de salida {=})"},
    {"Installing the packages the build needs stopped (exit code {})",
     "La instalación de los paquetes que necesita la compilación se detuvo (código de salida {=})"},
    {"Backing up your saves stopped (exit code {})",
     "La copia de tus partidas se detuvo (código de salida {=})"},
    {"Listing backups stopped (exit code {})",
     "El listado de las copias se detuvo (código de salida {=})"},
    {"Restoring saves stopped (exit code {})",
     "La restauración de las partidas se detuvo (código de salida {=})"},
    {"Making a report stopped (exit code {})",
     "La creación del informe se detuvo (código de salida {=})"},
    {"Checking for updates stopped (exit code {})",
     "La búsqueda de actualizaciones se detuvo (código de salida {=})"},
    {"Updating stopped (exit code {})", "La actualización se detuvo (código de salida {=})"},
    {"Checking the folder stopped (exit code {})",
     "La comprobación de la carpeta se detuvo (código de salida {=})"},
    {"Changing the build folder stopped (exit code {})",
     "El cambio de carpeta de compilación se detuvo (código de salida {=})"},
    {"Looking for discs stopped (exit code {})",
     "La búsqueda de discos se detuvo (código de salida {=})"},
    {"Copying the disc stopped (exit code {})",
     "La copia del disco se detuvo (código de salida {=})"},
    {"{} stopped (exit code {})", "Se detuvo: {} (código de salida {=})"},
    {"Saves backed up: {}", "Copia de las partidas guardada en {=}"},
    {"You have the latest release.", "Ya tienes la última versión."},
    {"Build folder changed: {}", "Carpeta de compilación cambiada: {=}"},
    {"Build folder changed. The game is built again there; the old folder can be deleted "
     "afterwards: {}",
     "Carpeta de compilación cambiada. El juego se vuelve a compilar allí; después puedes borrar "
     "la carpeta anterior: {=}"},
    {"Could not write build/hbt.ini: a folder is in its place.",
     "No se pudo escribir build/hbt.ini: hay una carpeta en su lugar."},
    {"Could not write build/hbt.ini: something that is not a file (a pipe or a device) is in its "
     "place.",
     "No se pudo escribir build/hbt.ini: en su lugar hay algo que no es un archivo (una tubería o "
     "un dispositivo)."},
    {"Could not write build/hbt.ini: it is larger than 16 MiB, too large for a settings file.",
     "No se pudo escribir build/hbt.ini: ocupa más de 16 MiB, demasiado para un archivo de "
     "ajustes."},
    {"Could not write build/hbt.ini: the drive is read-only.",
     "No se pudo escribir build/hbt.ini: la unidad es de solo lectura."},
    {"Could not write build/hbt.ini: the folder may not be written to.",
     "No se pudo escribir build/hbt.ini: no hay permiso para escribir en la carpeta."},
    {"Could not write build/hbt.ini: the drive is full.",
     "No se pudo escribir build/hbt.ini: la unidad está llena."},
    {"Could not write build/hbt.ini: a file is in the build folder's place.",
     "No se pudo escribir build/hbt.ini: hay un archivo en el lugar de la carpeta de "
     "compilación."},
    {"Could not write build/hbt.ini ({}).", "No se pudo escribir build/hbt.ini ({=})."},
    {"build/run/launcher_game.log is a folder, so the game's output has nowhere to go: move that "
     "folder away, then play again",
     "build/run/launcher_game.log es una carpeta, así que la salida del juego no tiene dónde ir: "
     "quita esa carpeta de ahí y vuelve a jugar"},
    {"The build ended without an error but left no game (build/hbt is missing)",
     "La compilación terminó sin error, pero no dejó ningún juego (falta build/hbt)"},
    {"The tool sent a message longer than 1 MiB; it was cut and could not be read",
     "La herramienta envió un mensaje de más de 1 MiB; se cortó y no se pudo leer"},
    {"build/hbt isn't there: build the game first", "build/hbt no está: compila el juego primero"},
    {"build/hbt can't be examined ({}): check the folder's permissions",
     "build/hbt no se puede examinar ({=}): comprueba los permisos de la carpeta"},
    {"The new launcher isn't there: {}", "El nuevo launcher no está: {=}"},
    {"The new launcher can't be examined: {}", "El nuevo launcher no se puede examinar: {=}"},
    {"cannot write a desktop entry: the program's path contains a line break or another control "
     "character",
     "no se puede crear el acceso directo: la ruta del programa contiene un salto de línea u otro "
     "carácter de control"},
    {"cannot write a desktop entry: the install folder's path contains a line break or another "
     "control character",
     "no se puede crear el acceso directo: la ruta de la carpeta del juego contiene un salto de "
     "línea u otro carácter de control"},
    {"cannot write a desktop entry: the comment contains a line break or another control "
     "character",
     "no se puede crear el acceso directo: el comentario contiene un salto de línea u otro "
     "carácter de control"},
    {"cannot write {}", "no se puede escribir {=}"},
    {"cannot replace {}", "no se puede reemplazar {=}"},
    {"cannot start {}", "no se puede iniciar {=}"},
    {"pipe failed ({})", "falló la tubería ({=})"},
    // Start-up, the install check and the PC check.
    {"HBTLauncher must stay in the game's folder, next to tools and src (it builds the game from "
     "there). It was started from {}",
     "HBTLauncher debe quedarse en la carpeta del juego, junto a tools y src (compila el juego "
     "desde allí). Se inició desde {=}"},
    {"Python 3 wasn't found: install your distribution's python3 package (Python 3.8 or newer).",
     "No se encontró Python 3: instala el paquete python3 de tu distribución (Python 3.8 o "
     "posterior)."},
    {"Could not create the game's folder {} ({})",
     "No se pudo crear la carpeta del juego {=} ({=})"},
    {"The launcher's scripts are missing from tools/ ({}), so nothing can be checked. Download the "
     "release again. If you made this release yourself, its scripts are older than the launcher: "
     "tools/release.py packages the last commit - commit first, or make it with --worktree.",
     "Faltan scripts del launcher en tools/ ({=}), así que no se puede comprobar nada. Vuelve a "
     "descargar la versión. Si la creaste tú, sus scripts son más antiguos que el launcher: "
     "tools/release.py empaqueta el último commit; haz commit antes o créala con --worktree."},
    {"tools/doctor.py failed", "tools/doctor.py falló"},
    {"tools/doctor.py failed\n{}", "tools/doctor.py falló\n{=}"},
    {"development", "desarrollo"},
    // Game-end messages.
    {"The game found no disc image. Choose your disc again.",
     "El juego no encontró ninguna imagen de disco. Vuelve a elegir tu disco."},
    {"The game could not read the disc image (moved, or on a drive that's gone?).",
     "El juego no pudo leer la imagen de disco (¿se movió, o está en una unidad que ya no está?)."},
    {"The game says this is not the supported disc (CRN: Harbor Bay Tales USA, QXTR-60817).",
     "El juego dice que este no es el disco compatible (CRN: Harbor Bay Tales EE. UU., "
     "QXTR-60817)."},
    {"The game could not start its window, graphics or sound. Update the graphics driver; the "
     "log has the details.",
     "El juego no pudo abrir su ventana ni iniciar los gráficos o el sonido. Actualiza el "
     "controlador gráfico; el registro tiene los detalles."},
    {"The game was stopped from outside (signal {}).",
     "El juego se detuvo desde fuera (señal {})."},
    // The hex code goes as it is; the other causes are rows below.
    {"The game crashed (0x{}). The log has the details: please copy a report.",
     "El juego se cerró por un fallo (0x{=}). El registro tiene los detalles: crea un informe, "
     "por favor."},
    {"The game crashed ({}). The log has the details: please copy a report.",
     "El juego se cerró por un fallo ({}). El registro tiene los detalles: crea un informe, por "
     "favor."},
    {"illegal instruction - built for a newer processor?",
     "instrucción no válida: ¿compilado para un procesador más nuevo?"},
    {"aborted", "abortado"},
    {"bus error", "error de bus"},
    {"arithmetic error", "error aritmético"},
    {"killed - out of memory?", "terminado a la fuerza: ¿sin memoria?"},
    {"segmentation fault", "fallo de segmentación"},
    {"access violation", "violación de acceso"},
    {"signal {}", "señal {}"},
    {"The game stopped with an error (code {}). The log has the details.",
     "El juego se detuvo con un error (código {}). El registro tiene los detalles."},
    // Failure hints that no other row carries.
    {"Use \"Install packages\" on the Build tools step (it asks for your password), or \"Install "
     "in a terminal\".",
     "Usa «Instalar paquetes» en el paso Herramientas (te pide la contraseña) o «Instalar en un "
     "terminal»."},
    {"Use \"Install in a terminal\" on the Build tools step: the command runs there and asks for "
     "your password.",
     "Usa «Instalar en un terminal» en el paso Herramientas: la orden se ejecuta allí y te pide la "
     "contraseña."},
    {"Open the log for its message. Another update running at the same time locks it: try again "
     "once that is done, or use \"Install in a terminal\".",
     "Abre el registro para ver su mensaje. Otra actualización en marcha al mismo tiempo lo "
     "bloquea: vuelve a intentarlo cuando termine o usa «Instalar en un terminal»."},
    {"Some files in the folder are newer than the PC's clock, so the build keeps starting over. "
     "Check the clock and time zone, then build again.",
     "Algunos archivos de la carpeta son más recientes que el reloj del PC, así que la compilación "
     "vuelve a empezar una y otra vez. Comprueba el reloj y la zona horaria y vuelve a compilar."},
    {"Something held some of them open (often an antivirus or a cloud-synced folder); the folder "
     "is still the old release. Close the game and update again, or extract the new release's "
     "zip into a new folder.",
     "Algo tenía abiertos algunos de ellos (suele ser un antivirus o una carpeta sincronizada con "
     "la nube); la carpeta sigue con la versión anterior. Cierra el juego y vuelve a actualizar, o "
     "extrae el zip de la nueva versión en una carpeta nueva."},
    {"The game is compiled on your PC. Use \"Install build tools\" on the Build tools step (a free "
     "download from Microsoft, about 6 GB).",
     "El juego se compila en tu PC. Usa «Instalar herramientas» en el paso Herramientas (una "
     "descarga gratuita de Microsoft, unos 6 GB)."},
    {"Use \"Install build tools\", or in the Visual Studio Installer choose Modify and tick "
     "\"Desktop development with C++\" and \"C++ Clang tools for Windows\".",
     "Usa «Instalar herramientas», o en el Visual Studio Installer elige Modificar y marca "
     "«Desktop development with C++» y «C++ Clang tools for Windows»."},
    {"Use \"Add the Clang tools\", or in the Visual Studio Installer choose Modify and tick \"C++ "
     "Clang tools for Windows\".",
     "Usa «Añadir las herramientas Clang», o en el Visual Studio Installer elige Modificar y marca "
     "«C++ Clang tools for Windows»."},
    {"The build downloads CMake when none is installed, and that failed: check the internet "
     "connection and build again, or install CMake (cmake.org) or Visual Studio's \"C++ CMake "
     "tools for Windows\" (Visual Studio Installer, Modify).",
     "La compilación descarga CMake cuando no hay ninguno instalado, y eso falló: comprueba la "
     "conexión a internet y vuelve a compilar, o instala CMake (cmake.org) o las «C++ CMake tools "
     "for Windows» de Visual Studio (Visual Studio Installer, Modificar)."},
    {"Move the whole folder somewhere short, like C:\\Games\\PCT, and build again.",
     "Mueve la carpeta entera a una ruta corta, como C:\\Games\\PCT, y vuelve a compilar."},
    {"Install the latest Microsoft Visual C++ Redistributable (x64) from Microsoft, then build "
     "again.",
     "Instala el último Microsoft Visual C++ Redistributable (x64) de Microsoft y vuelve a "
     "compilar."},
    {"Run it again, or install \"Build Tools for Visual Studio\" yourself from "
     "visualstudio.microsoft.com with \"Desktop development with C++\" and \"C++ Clang tools for "
     "Windows\".",
     "Vuelve a ejecutarlo, o instala tú mismo «Build Tools for Visual Studio» desde "
     "visualstudio.microsoft.com con «Desktop development with C++» y «C++ Clang tools for "
     "Windows»."},
    // Disc verdicts; the ISO reader's reasons come inside the second one.
    {"file not found: {}", "archivo no encontrado: {=}"},
    {"not a readable ISO image ({})", "no es una imagen ISO legible ({})"},
    {"cannot open {}", "no se puede abrir {=}"},
    {"cannot map {}", "no se puede mapear {=}"},
    {"cannot read {}", "no se puede leer {=}"},
    {"image too small", "imagen demasiado pequeña"},
    {"not an ISO 9660 image", "no es una imagen ISO 9660"},
    {"corrupt directory tree", "árbol de directorios dañado"},
    {"not a PS2 game disc (no SYSTEM.CNF)", "no es un disco de juego de PS2 (no tiene SYSTEM.CNF)"},
    // Its description holds " (", where the general row would split it.
    {"this disc is Palm Coast Tales (USA), not Harbor Bay Tales (the PCT port is its own project) "
     "({}). Only CRN: Harbor Bay Tales for the USA (QXTR-60817) is supported",
     "este disco es Palm Coast Tales (EE. UU.), no Harbor Bay Tales (el port de PCT es un "
     "proyecto aparte) ({=}). Solo es compatible CRN: Harbor Bay Tales de EE. UU. (QXTR-60817)"},
    {"this disc is {} ({}). Only CRN: Harbor Bay Tales for the USA (QXTR-60817) is supported",
     "este disco es {} ({=}). Solo es compatible CRN: Harbor Bay Tales de EE. UU. (QXTR-60817)"},
    {"the European release of Palm Coast Tales", "la versión europea de Palm Coast Tales"},
    {"the European release of Harbor Bay Tales", "la versión europea de Harbor Bay Tales"},
    {"another game", "otro juego"},
    {"{} is missing from the image (a damaged copy?)",
     "{=} no está en la imagen (¿una copia dañada?)"},
    {"an unsupported build of the game's executable (sha1 {}): a modified or damaged copy?",
     "una versión no compatible del ejecutable del juego (sha1 {=}): ¿una copia modificada o "
     "dañada?"},
    {"this is a {} image; the game reads .iso files only. Convert it to .iso first (for a PS2 DVD "
     "the .bin is usually an ISO already: try renaming it to .iso)",
     "es una imagen {=}; el juego solo lee archivos .iso. Conviértela a .iso primero (en un DVD de "
     "PS2 el .bin suele ser ya un ISO: prueba a cambiarle la extensión a .iso)"},
    {"this is a .chd; the game reads .iso files only. Convert it with chdman: chdman extractdvd -i "
     "game.chd -o game.iso",
     "es un .chd; el juego solo lee archivos .iso. Conviértelo con chdman: chdman extractdvd -i "
     "game.chd -o game.iso"},
    {"this is a compressed {}; the game reads .iso files only. Decompress it first (maxcso "
     "--decompress)",
     "es un {=} comprimido; el juego solo lee archivos .iso. Descomprímelo primero (maxcso "
     "--decompress)"},
    {"this is an archive; extract the .iso from it first (7-Zip can open all of these)",
     "es un archivo comprimido; extrae primero el .iso (7-Zip puede abrir todos estos formatos)"},
    // File dialogs.
    {"Choose your CRN: Harbor Bay Tales disc image",
     "Elegir tu imagen de disco de CRN: Harbor Bay Tales"},
    {"Choose where the game is built", "Elegir dónde se compila el juego"},
    {"Save the disc image as", "Guardar la imagen de disco como"},
    {"PS2 disc image (*.iso)", "Imagen de disco de PS2 (*.iso)"},
    {"Disc image (*.iso)", "Imagen de disco (*.iso)"},
    {"All files", "Todos los archivos"},
    // Navigation commands: the choosers' refusals and the restart.
    {"The folder's path begins or ends with a blank, which the launcher cannot keep; rename the "
     "folder or choose another one.",
     "La ruta de la carpeta empieza o termina con un espacio, que el launcher no puede guardar; "
     "cambia el nombre de la carpeta o elige otra."},
    {"\"{}\" is still running: try again once it has ended.",
     "Sigue en marcha: {}. Vuelve a intentarlo cuando haya terminado."},
    // The same refusal for each task title, as a sentence.
    {"\"Putting the game's files in place\" is still running: try again once it has ended.",
     "La instalación de los archivos del juego sigue en marcha: vuelve a intentarlo cuando haya "
     "terminado."},
    {"\"Building the game\" is still running: try again once it has ended.",
     "La compilación del juego sigue en marcha: vuelve a intentarlo cuando haya terminado."},
    {"\"Installing the packages the build needs\" is still running: try again once it has ended.",
     "La instalación de los paquetes que necesita la compilación sigue en marcha: vuelve a "
     "intentarlo cuando haya terminado."},
    {"\"Backing up your saves\" is still running: try again once it has ended.",
     "La copia de tus partidas sigue en marcha: vuelve a intentarlo cuando haya terminado."},
    {"\"Listing backups\" is still running: try again once it has ended.",
     "El listado de las copias sigue en marcha: vuelve a intentarlo cuando haya terminado."},
    {"\"Restoring saves\" is still running: try again once it has ended.",
     "La restauración de las partidas sigue en marcha: vuelve a intentarlo cuando haya terminado."},
    {"\"Making a report\" is still running: try again once it has ended.",
     "La creación del informe sigue en marcha: vuelve a intentarlo cuando haya terminado."},
    {"\"Checking for updates\" is still running: try again once it has ended.",
     "La búsqueda de actualizaciones sigue en marcha: vuelve a intentarlo cuando haya terminado."},
    {"\"Updating\" is still running: try again once it has ended.",
     "La actualización sigue en marcha: vuelve a intentarlo cuando haya terminado."},
    {"\"Checking the folder\" is still running: try again once it has ended.",
     "La comprobación de la carpeta sigue en marcha: vuelve a intentarlo cuando haya terminado."},
    {"\"Changing the build folder\" is still running: try again once it has ended.",
     "El cambio de carpeta de compilación sigue en marcha: vuelve a intentarlo cuando haya "
     "terminado."},
    {"\"Looking for discs\" is still running: try again once it has ended.",
     "La búsqueda de discos sigue en marcha: vuelve a intentarlo cuando haya terminado."},
    {"\"Copying the disc\" is still running: try again once it has ended.",
     "La copia del disco sigue en marcha: vuelve a intentarlo cuando haya terminado."},
    {"Could not start the new launcher: {}. Close this one and start it again.",
     "No se pudo iniciar el nuevo launcher: {}. Cierra este y vuelve a abrirlo."},
    // Texts the screens compose.
    {"Quick build", "Compilación rápida"},
    {"Fastest", "Juego más rápido"},
    {"Built from this version ({}). Press Play.",
     "El juego está al día con esta versión ({}). Pulsa Jugar."},
    {"The source changed since the last build", "El código cambió desde la última compilación"},
    {"{}: updating builds the game again.", "{}: al actualizar se vuelve a compilar el juego."},
    {"The default, next to the source. A build folder already there is used again. {} free on "
     "that drive.",
     "La predeterminada, junto al código. Se reutiliza la carpeta de compilación que ya había. "
     "{#} libres en esa unidad."},
    {"The default, next to the source. {} free on that drive.",
     "La predeterminada, junto al código. {#} libres en esa unidad."},
    {"A build folder already there is used again. {} free on that drive.",
     "Se reutiliza la carpeta de compilación que ya había. {#} libres en esa unidad."},
    {"The game is built again there (10 to 60 minutes, once); your game settings and disc choice "
     "come along.",
     "El juego se vuelve a compilar allí (de 10 a 60 minutos, una sola vez); tus ajustes del juego "
     "y el disco elegido se conservan."},
    {"The game is built again there (10 to 60 minutes, once); your game settings and disc choice "
     "come along. The current build stays in {} until you delete it.",
     "El juego se vuelve a compilar allí (de 10 a 60 minutos, una sola vez); tus ajustes del juego "
     "y el disco elegido se conservan. La compilación actual se queda en {=} hasta que la borres."},
    {"Because {}.", "Porque {=}."},
    {"Follows the desktop's style, now dark.", "Sigue el estilo del escritorio, ahora oscuro."},
    {"Follows the desktop's style, now light.", "Sigue el estilo del escritorio, ahora claro."},
    // Saves sheet: a backup that failed, over the script's own words.
    {"The backup failed.", "No se pudo hacer la copia."},
    // Settings sheet: a settings file or the shortcut could not be written;
    // the reason is the system's, as it is.
    {"Could not save the settings: {}", "No se pudieron guardar los ajustes: {=}"},
    {"No shortcut: {}", "No se creó el acceso directo: {=}"},
    // The build folder's lock (launcher core, headless modes).
    {"The build folder is in use", "La carpeta de compilación está en uso"},
    {"Another launcher is building there. Wait until it has ended, then try again.",
     "Otro launcher está compilando allí. Espera a que termine y vuelve a intentarlo."},
    // --- end of launcher core
    // The key's name, the label and the page come in the UI language already.
    /*332*/ {"{} is already \"{}\" ({}).", "{=} ya se usa para «{=}» ({=})."},
    /*333*/ {"Built {} minutes ago", "Compilado hace {} minutos"},
    /*334*/ {"Built {} hour ago", "Compilado hace {} hora"},
    /*335*/ {"Built {} hours ago", "Compilado hace {} horas"},
    /*336*/ {"Built {} days ago", "Compilado hace {} días"},
    /*337*/ {"{} of 4 steps ready", "{} de 4 pasos listos"},
    /*338*/ {"{} things to look at", "{} cosas que revisar"},
    /*339*/ {"Last backup {}", "Última copia: {=}"},
    /*340*/ {"Version {} is installed", "Versión {=} instalada"},
    /*341*/ {"Version {} is available", "Versión {=} disponible"},
    /*342*/ {"Version {}", "Versión {=}"},
    /*343*/ {"VERSION {} INSTALLED", "VERSIÓN {=} INSTALADA"},
    /*344*/ {"VERSION {} AVAILABLE", "VERSIÓN {=} DISPONIBLE"},
    /*345*/ {"STEP {} OF {}", "PASO {} DE {}"},
    /*346*/ {"Playing  ·  {}", "Jugando  ·  {}"},
    /*347*/ {"PC port  ·  {}", "Port para PC  ·  {}"},
    /*348*/ {"Done in {}. The game is ready.", "Completado en {=}. El juego está listo."},
    /*349*/ {"Done in {}.", "Completado en {=}."},
    /*350*/ {"{} so far", "{=} transcurridos"},
    /*351*/ {"about {} left in this step", "quedan unos {=} en este paso"},
    /*352*/ {"{} of {} steps", "{} de {} pasos"},
    /*353*/ {"longer than the last time", "tarda más que la última vez"},
    /*354*/
    {"one long step: the whole game is optimised at once",
     "un solo paso largo: todo el juego se optimiza de una vez"},
    /*355*/
    {"Updated to {}. Restart the launcher to use it, then update the build.",
     "Actualizado a la versión {=}. Reinicia el launcher para usarla y luego actualiza la "
     "compilación."},
    /*356*/ {"You already have the newest release ({}).", "Ya tienes la versión más nueva ({=})."},
    /*357*/ {"Copied to {}.", "Copiado a {=}."},
    // Task screen: the sign beside the big percentage; Spanish sets it off
    // by a space, as the values that end in one below.
    {"%", "\u00A0%"},
    /*358*/ {"Disc verified: {}", "Disco verificado: {=}"},
    /*359*/
    {"{} is still running. Closing stops it; starting it again later continues where it stopped.",
     "Sigue en marcha: {}. Si cierras, se detiene; si vuelves a empezar más tarde, sigue donde se "
     "quedó."},
    /*360*/
    {"{} stops now. Starting it again continues where it stopped.",
     "Se detiene ahora: {}. Si vuelves a empezar, sigue donde se quedó."},
    // The stop dialogs name the task as a sentence's subject: a whole row per
    // task title, since Spanish needs a noun where English has the title.
    {"A task is still running. Closing stops it; starting it again later continues where it "
     "stopped.",
     "Una tarea sigue en marcha. Si cierras, se detiene; si vuelves a empezar más tarde, sigue "
     "donde se quedó."},
    {"Putting the game's files in place is still running. Closing stops it; starting it again "
     "later continues where it stopped.",
     "La instalación de los archivos del juego sigue en marcha. Si cierras, se detiene; si vuelves "
     "a empezar más tarde, sigue donde se quedó."},
    {"Building the game is still running. Closing stops it; starting it again later continues "
     "where it stopped.",
     "La compilación del juego sigue en marcha. Si cierras, se detiene; si vuelves a empezar más "
     "tarde, sigue donde se quedó."},
    {"Installing the packages the build needs is still running. Closing stops it; starting it "
     "again later continues where it stopped.",
     "La instalación de los paquetes que necesita la compilación sigue en marcha. Si cierras, se "
     "detiene; si vuelves a empezar más tarde, sigue donde se quedó."},
    {"Backing up your saves is still running. Closing stops it; starting it again later continues "
     "where it stopped.",
     "La copia de tus partidas sigue en marcha. Si cierras, se detiene; si vuelves a empezar más "
     "tarde, sigue donde se quedó."},
    {"Listing backups is still running. Closing stops it; starting it again later continues where "
     "it stopped.",
     "El listado de las copias sigue en marcha. Si cierras, se detiene; si vuelves a empezar más "
     "tarde, sigue donde se quedó."},
    {"Restoring saves is still running. Closing stops it; starting it again later continues where "
     "it stopped.",
     "La restauración de las partidas sigue en marcha. Si cierras, se detiene; si vuelves a "
     "empezar más tarde, sigue donde se quedó."},
    {"Making a report is still running. Closing stops it; starting it again later continues where "
     "it stopped.",
     "La creación del informe sigue en marcha. Si cierras, se detiene; si vuelves a empezar más "
     "tarde, sigue donde se quedó."},
    {"Checking for updates is still running. Closing stops it; starting it again later continues "
     "where it stopped.",
     "La búsqueda de actualizaciones sigue en marcha. Si cierras, se detiene; si vuelves a empezar "
     "más tarde, sigue donde se quedó."},
    {"Updating is still running. Closing stops it; starting it again later continues where it "
     "stopped.",
     "La actualización sigue en marcha. Si cierras, se detiene; si vuelves a empezar más tarde, "
     "sigue donde se quedó."},
    {"Checking the folder is still running. Closing stops it; starting it again later continues "
     "where it stopped.",
     "La comprobación de la carpeta sigue en marcha. Si cierras, se detiene; si vuelves a empezar "
     "más tarde, sigue donde se quedó."},
    {"Changing the build folder is still running. Closing stops it; starting it again later "
     "continues where it stopped.",
     "El cambio de carpeta de compilación sigue en marcha. Si cierras, se detiene; si vuelves a "
     "empezar más tarde, sigue donde se quedó."},
    {"Looking for discs is still running. Closing stops it; starting it again later continues "
     "where it stopped.",
     "La búsqueda de discos sigue en marcha. Si cierras, se detiene; si vuelves a empezar más "
     "tarde, sigue donde se quedó."},
    {"Copying the disc is still running. Closing stops it; starting it again later continues where "
     "it stopped.",
     "La copia del disco sigue en marcha. Si cierras, se detiene; si vuelves a empezar más tarde, "
     "sigue donde se quedó."},
    {"The task stops now. Starting it again continues where it stopped.",
     "La tarea se detiene ahora. Si vuelves a empezar, sigue donde se quedó."},
    {"Putting the game's files in place stops now. Starting it again continues where it stopped.",
     "La instalación de los archivos del juego se detiene ahora. Si vuelves a empezar, sigue donde "
     "se quedó."},
    {"Building the game stops now. Starting it again continues where it stopped.",
     "La compilación del juego se detiene ahora. Si vuelves a empezar, sigue donde se quedó."},
    {"Installing the packages the build needs stops now. Starting it again continues where it "
     "stopped.",
     "La instalación de los paquetes que necesita la compilación se detiene ahora. Si vuelves a "
     "empezar, sigue donde se quedó."},
    {"Backing up your saves stops now. Starting it again continues where it stopped.",
     "La copia de tus partidas se detiene ahora. Si vuelves a empezar, sigue donde se quedó."},
    {"Listing backups stops now. Starting it again continues where it stopped.",
     "El listado de las copias se detiene ahora. Si vuelves a empezar, sigue donde se quedó."},
    {"Restoring saves stops now. Starting it again continues where it stopped.",
     "La restauración de las partidas se detiene ahora. Si vuelves a empezar, sigue donde se "
     "quedó."},
    {"Making a report stops now. Starting it again continues where it stopped.",
     "La creación del informe se detiene ahora. Si vuelves a empezar, sigue donde se quedó."},
    {"Checking for updates stops now. Starting it again continues where it stopped.",
     "La búsqueda de actualizaciones se detiene ahora. Si vuelves a empezar, sigue donde se "
     "quedó."},
    {"Updating stops now. Starting it again continues where it stopped.",
     "La actualización se detiene ahora. Si vuelves a empezar, sigue donde se quedó."},
    {"Checking the folder stops now. Starting it again continues where it stopped.",
     "La comprobación de la carpeta se detiene ahora. Si vuelves a empezar, sigue donde se quedó."},
    {"Changing the build folder stops now. Starting it again continues where it stopped.",
     "El cambio de carpeta de compilación se detiene ahora. Si vuelves a empezar, sigue donde se "
     "quedó."},
    {"Looking for discs stops now. Starting it again continues where it stopped.",
     "La búsqueda de discos se detiene ahora. Si vuelves a empezar, sigue donde se quedó."},
    {"Copying the disc stops now. Starting it again continues where it stopped.",
     "La copia del disco se detiene ahora. Si vuelves a empezar, sigue donde se quedó."},
    /*361*/
    {"{} replaces your memory card. The card as it is now is backed up first.",
     "«{=}» sustituye a tu tarjeta de memoria. Antes se guarda una copia de la tarjeta tal como "
     "está ahora."},
    /*362*/ {"{} free on that drive.", "{#} libres en esa unidad."},
    /*363*/
    {"{} on that drive  (a build needs about {})",
     "{#} en esa unidad  (una compilación necesita unos {#})"},
    /*364*/
    {"Zedavoiled from your disc and compiled into {}, on this PC.",
     "Zedavoilado de tu disco y compilado en {=}, en este PC."},
    /*365*/ {"optimised: {}", "optimizado: {=}"},
    /*366*/ {"{} free", "{#} libres"},
    /*367*/ {"1 save", "1 partida"},
    // A count of saves: exact rows, since a template would also take a name
    // that ends in " saves".
    /*368*/ {"0 saves", "0 partidas"},
    {"2 saves", "2 partidas"},
    {"3 saves", "3 partidas"},
    {"4 saves", "4 partidas"},
    {"5 saves", "5 partidas"},
    {"6 saves", "6 partidas"},
    {"7 saves", "7 partidas"},
    {"8 saves", "8 partidas"},
    {"9 saves", "9 partidas"},
    {"10 saves", "10 partidas"},
    {"11 saves", "11 partidas"},
    {"12 saves", "12 partidas"},
    {"13 saves", "13 partidas"},
    {"14 saves", "14 partidas"},
    {"15 saves", "15 partidas"},
    {"16 saves", "16 partidas"},
    {"17 saves", "17 partidas"},
    {"18 saves", "18 partidas"},
    {"19 saves", "19 partidas"},
    {"20 saves", "20 partidas"},
    {"21 saves", "21 partidas"},
    {"22 saves", "22 partidas"},
    {"23 saves", "23 partidas"},
    {"24 saves", "24 partidas"},
    {"25 saves", "25 partidas"},
    {"26 saves", "26 partidas"},
    {"27 saves", "27 partidas"},
    {"28 saves", "28 partidas"},
    {"29 saves", "29 partidas"},
    {"30 saves", "30 partidas"},
    {"31 saves", "31 partidas"},
    {"32 saves", "32 partidas"},
    {"33 saves", "33 partidas"},
    {"34 saves", "34 partidas"},
    {"35 saves", "35 partidas"},
    {"36 saves", "36 partidas"},
    {"37 saves", "37 partidas"},
    {"38 saves", "38 partidas"},
    {"39 saves", "39 partidas"},
    {"40 saves", "40 partidas"},
    {"41 saves", "41 partidas"},
    {"42 saves", "42 partidas"},
    {"43 saves", "43 partidas"},
    {"44 saves", "44 partidas"},
    {"45 saves", "45 partidas"},
    {"46 saves", "46 partidas"},
    {"47 saves", "47 partidas"},
    {"48 saves", "48 partidas"},
    {"49 saves", "49 partidas"},
    {"50 saves", "50 partidas"},
    {"51 saves", "51 partidas"},
    {"52 saves", "52 partidas"},
    {"53 saves", "53 partidas"},
    {"54 saves", "54 partidas"},
    {"55 saves", "55 partidas"},
    {"56 saves", "56 partidas"},
    {"57 saves", "57 partidas"},
    {"58 saves", "58 partidas"},
    {"59 saves", "59 partidas"},
    {"60 saves", "60 partidas"},
    {"61 saves", "61 partidas"},
    {"62 saves", "62 partidas"},
    {"63 saves", "63 partidas"},
    {"64 saves", "64 partidas"},
    {"65 saves", "65 partidas"},
    {"66 saves", "66 partidas"},
    {"67 saves", "67 partidas"},
    {"68 saves", "68 partidas"},
    {"69 saves", "69 partidas"},
    {"70 saves", "70 partidas"},
    {"71 saves", "71 partidas"},
    {"72 saves", "72 partidas"},
    {"73 saves", "73 partidas"},
    {"74 saves", "74 partidas"},
    {"75 saves", "75 partidas"},
    {"76 saves", "76 partidas"},
    {"77 saves", "77 partidas"},
    {"78 saves", "78 partidas"},
    {"79 saves", "79 partidas"},
    {"80 saves", "80 partidas"},
    {"81 saves", "81 partidas"},
    {"82 saves", "82 partidas"},
    {"83 saves", "83 partidas"},
    {"84 saves", "84 partidas"},
    {"85 saves", "85 partidas"},
    {"86 saves", "86 partidas"},
    {"87 saves", "87 partidas"},
    {"88 saves", "88 partidas"},
    {"89 saves", "89 partidas"},
    {"90 saves", "90 partidas"},
    {"91 saves", "91 partidas"},
    {"92 saves", "92 partidas"},
    {"93 saves", "93 partidas"},
    {"94 saves", "94 partidas"},
    {"95 saves", "95 partidas"},
    {"96 saves", "96 partidas"},
    {"97 saves", "97 partidas"},
    {"98 saves", "98 partidas"},
    {"99 saves", "99 partidas"},
    /*369*/ {"{}  ·  {}", "{}  ·  {}"},
    /*370*/
    {"The game ended, but its exit status could not be read. The log has the details.",
     "El juego terminó, pero no se pudo leer su código de salida. El registro tiene los detalles."},
    /*371*/
    {"the file's path holds a line break, which hbt.ini cannot store; rename the file or its "
     "folder",
     "la ruta del archivo contiene un salto de línea, que hbt.ini no puede guardar; cambia el "
     "nombre del archivo o de su carpeta"},
    /*372*/
    {"Changing the build folder finished without naming the new folder",
     "El cambio de la carpeta de compilación terminó sin indicar la carpeta nueva"},
    /*373*/
    {"Copying the disc finished without naming the image",
     "La copia del disco terminó sin indicar la imagen"},

    // Launcher core: disc paths, install folder and the stand-in port's stages.
    {"the file's path begins or ends with a blank, which hbt.ini cannot store; rename the file "
     "or its folder",
     "la ruta del archivo empieza o termina con un espacio, que hbt.ini no puede guardar; cambia "
     "el nombre del archivo o de su carpeta"},
    // The stand-in port's stage titles (the build's are above).
    {"Backing up the memory card", "Haciendo una copia de la tarjeta de memoria"},
    {"Looking for backups", "Buscando copias"},
    {"Checking the backup", "Comprobando la copia"},
    {"Backing up the card as it is", "Haciendo una copia de la tarjeta como está"},
    {"Restoring the memory card", "Restaurando la tarjeta de memoria"},
    {"Collecting the logs", "Reuniendo los registros"},
    {"Making the report", "Preparando el informe"},
    {"Looking for disc drives", "Buscando unidades de disco"},
    {"Opening the drive", "Abriendo la unidad"},
    {"Looking for Visual Studio", "Buscando Visual Studio"},
    {"Copying the new release", "Copiando la nueva versión"},
    {"Putting the new files in place", "Colocando los archivos nuevos"},
    {"Looking for the new release", "Buscando la nueva versión"},
    {"Taking the game's program off the disc", "Sacando del disco el programa del juego"},
    {"Looking for what the build needs", "Buscando lo que necesita la compilación"},
    {"Installing packages", "Instalando paquetes"},
    // Setup wizard: the texts its steps compose, ahead of the report's rows
    // that their first capture reaches. Commands, names and paths go in as
    // they are.
    {"{}. The launcher installs them with your distribution's package manager and asks for your "
     "password first. The command: {}",
     "{}. El launcher los instala con el gestor de paquetes de tu distribución y antes te pide la "
     "contraseña. La orden: {=}"},
    {"{}. The launcher installs them with your distribution's package manager and asks for your "
     "password first.",
     "{}. El launcher los instala con el gestor de paquetes de tu distribución y antes te pide la "
     "contraseña."},
    {"{}. The game needs a processor with SSE4.2: an Intel Core i (2008) or AMD Bulldozer (2011) "
     "or newer.",
     "{}. El juego necesita un procesador con SSE4.2: un Intel Core i (2008) o AMD Bulldozer "
     "(2011) o posterior."},
    {"{}  -  found automatically", "{=}  -  encontrado automáticamente"},
    {"{}  (bundled)", "{=}  (incluido)"},
    {"{}  ({})", "{=}  ({=})"},
    {"•  {}", "•  {}"},

    // The stand-in port's PC-check report (demo/port/tools/doctor.py): its
    // messages and the build's reasons. Models, sizes, commands, versions
    // and build types go in as they are.
    {"{}: not an x86-64 processor with SSE4.2, which the game needs",
     "{=}: no es un procesador x86-64 con SSE4.2, que el juego necesita"},
    {"{} has no SSE4.2, which the game needs", "{=} no tiene SSE4.2, que el juego necesita"},
    {"The amount of memory could not be read", "No se pudo leer la cantidad de memoria"},
    {"{}: the build wants {}; close other programs while it runs",
     "{#}: la compilación pide {#}; cierra otros programas mientras dura"},
    {"The game isn't built yet.", "El juego aún no está compilado."},
    {"The build left no record of what it built: build again.",
     "La compilación no dejó constancia de lo que compiló: vuelve a compilar."},
    {"The port changed since the build (built from {}, now {}).",
     "El port cambió desde la compilación (compilado a partir de {}, ahora {})."},
    {"an unknown release", "una versión desconocida"},
    {"The build type changed (built as {}, now {}).",
     "El tipo de compilación cambió (compilado como {=}, ahora {=})."},
    {"The game's file can't be run: build again.",
     "El archivo del juego no se puede ejecutar: vuelve a compilar."},
    {"The build can't go there: {}.", "La compilación no puede ir ahí: {}."},
    {"{} is a file, not a folder", "{=} es un archivo, no una carpeta"},
    {"the folder can't be written ({})", "no se puede escribir en la carpeta ({=})"},
    {"its drive ({}) is mounted with noexec, so the built game could not start from it",
     "su unidad ({=}) está montada con noexec, así que el juego compilado no podría iniciarse "
     "desde ella"},
    {"The folder is on {} ({}): the build is much slower there.",
     "La carpeta está en {} ({=}): ahí la compilación es mucho más lenta."},
    {"a network drive", "una unidad de red"},
    {"a FAT drive", "una unidad FAT"},
    {"an exFAT drive", "una unidad exFAT"},
    {"an NTFS drive", "una unidad NTFS"},
    {"an NTFS or exFAT drive", "una unidad NTFS o exFAT"},
    {"Only {} free on that drive; a build needs about {}.",
     "Solo quedan {#} libres en esa unidad; una compilación necesita unos {#}."},
    {"No C++ compiler was found (c++, g++ or clang++). Install your distribution's C++ compiler "
     "package.",
     "No se encontró ningún compilador de C++ (c++, g++ o clang++). Instala el paquete del "
     "compilador de C++ de tu distribución."},
    {"No C++ compiler was found (c++, g++ or clang++). Install one with: {}",
     "No se encontró ningún compilador de C++ (c++, g++ o clang++). Instala uno con: {=}"},
    {"Nothing to download: this stand-in build uses no libraries from outside",
     "Nada que descargar: esta compilación de prueba no usa bibliotecas de fuera"},
    {"The stand-in game needs no libraries", "El juego de prueba no necesita bibliotecas"},
    {"{} (SSE4.2)", "{=} (SSE4.2)"},

    // Window system: why no window opened. The reasons of every backend
    // tried, joined by "; " in the order tried (two backends, so at most two);
    // the two-reason template goes first.
    {"could not open a window ({}; {})", "no se pudo abrir una ventana ({}; {})"},
    {"could not open a window ({})", "no se pudo abrir una ventana ({})"},
    {"no X display", "no hay pantalla X"},
    {"XCreateWindow failed", "falló XCreateWindow"},
    {"no Wayland display", "no hay pantalla Wayland"},
    {"the Wayland compositor lacks xdg-shell", "el compositor Wayland no tiene xdg-shell"},
    {"the Wayland compositor never configured the window",
     "el compositor Wayland nunca configuró la ventana"},
    {"the X display does not answer", "la pantalla X no responde"},
    {"the Wayland compositor does not answer", "el compositor Wayland no responde"},

    // --- gfx: the renderer's start-up errors (the error box shows them).
    {"Vulkan isn't installed (libvulkan.so.1 not found): install your distribution's Vulkan "
     "loader and driver (Debian / Ubuntu: libvulkan1 mesa-vulkan-drivers)",
     "Vulkan no está instalado (no se encontró libvulkan.so.1): instala el cargador y el "
     "controlador de Vulkan de tu distribución (Debian / Ubuntu: libvulkan1 mesa-vulkan-drivers)"},
    {"libvulkan.so.1 has no vkGetInstanceProcAddr",
     "libvulkan.so.1 no tiene vkGetInstanceProcAddr"},
    {"the Vulkan driver can't draw into this window (VK_KHR_surface missing)",
     "el controlador de Vulkan no puede dibujar en esta ventana (falta VK_KHR_surface)"},
    {"the Vulkan driver can't draw into this window (VK_KHR_xlib_surface missing)",
     "el controlador de Vulkan no puede dibujar en esta ventana (falta VK_KHR_xlib_surface)"},
    {"the Vulkan driver can't draw into this window (VK_KHR_wayland_surface missing)",
     "el controlador de Vulkan no puede dibujar en esta ventana (falta VK_KHR_wayland_surface)"},
    {"no Vulkan 1.1 driver found: install your graphics driver's Vulkan support (Debian / "
     "Ubuntu: mesa-vulkan-drivers)",
     "no se encontró ningún controlador de Vulkan 1.1: instala el soporte de Vulkan de tu "
     "controlador gráfico (Debian / Ubuntu: mesa-vulkan-drivers)"},
    {"no Vulkan device can draw into this window",
     "ningún dispositivo Vulkan puede dibujar en esta ventana"},
    {"no Vulkan 1.1 device", "no hay ningún dispositivo Vulkan 1.1"},
    // The step is a Vulkan function's name or a fixed phrase, the code a number.
    {"Vulkan: {} failed ({})", "Vulkan: {=} falló ({=})"},
    {"the image size {} x {} is larger than this Vulkan device can draw ({} pixels per side "
     "at most)",
     "el tamaño de imagen {=} x {=} es mayor de lo que este dispositivo Vulkan puede dibujar "
     "({=} píxeles por lado como máximo)"},
    // --- end of gfx

    // Shell: the statistics panel of the run loop (numbers only in the
    // captures; the reduced-motion line before the plain one).
    {"frame {} ms ({} render), {} apart", "cuadro {#} ms ({#} de render), {#} entre cuadros"},
    {"{} instances, {} draw, {} B up", "{=} instancias, {=} dibujado, {=} B subidos"},
    {"atlas {}, GPU", "atlas de {=}, GPU"},
    {"atlas {}, WARP", "atlas de {=}, WARP"},
    {"{} Hz, scale {}, reduced motion", "{#} Hz, escala {#}, movimiento reducido"},
    {"{} Hz, scale {}", "{#} Hz, escala {#}"},

    // The PC check's memory amount on its own.
    {"{} GB", "{#} GB"},

    // A value that ends in a percent sign (the game's settings), last: a
    // text joined with "  ·  " reaches that row first.
    {"{}%", "{#}\u00A0%"},
};

// The header declares the array without a bound, so its length can be computed only here, after
// the initializer; the extern declaration there gives this const external linkage. The value is a
// compile-time constant, ready before any dynamic initializer runs. buildCatalogue doubles its
// slot count from 16 until it reaches at least twice this number: 600 rows would need 1200, giving
// 2048 slots. Templates are counted too although they take no slot, so at least half the slots
// stay empty, and findExact relies on meeting an empty slot to end the search for an absent key.
const std::size_t textPairCount = std::size(textPairs);

}  // namespace i18n
