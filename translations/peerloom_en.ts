<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="bg_BG">
<context>
    <name>Banner</name>
    <message>
        <source>Още опции и документация – кликни тук! Тел.: %1</source>
        <translation>More options and documentation – click here! Phone: %1</translation>
    </message>
</context>
<context>
    <name>ClientOutput</name>
    <message>
        <source>QR код на конфигурацията</source>
        <translation>Configuration QR code</translation>
    </message>
    <message>
        <source>QR кодът съдържа .conf конфигурацията на клиента, за сканиране с приложението WireGuard.</source>
        <translation>The QR code contains the client&apos;s .conf configuration, for scanning with the WireGuard app.</translation>
    </message>
    <message>
        <source>Тук ще се появи .conf за клиента</source>
        <translation>The client&apos;s .conf will appear here</translation>
    </message>
    <message>
        <source>Конфигурация на клиента (.conf)</source>
        <translation>Client configuration (.conf)</translation>
    </message>
    <message>
        <source>Изображението на QR кода не може да бъде заредено.</source>
        <translation>The QR code image cannot be loaded.</translation>
    </message>
    <message>
        <source>Няма QR код: %1</source>
        <translation>No QR code: %1</translation>
    </message>
    <message>
        <source>Няма QR код: конфигурацията е без адрес (Address) и клиентът не може да се свърже с нея. Копирането и записването са изключени, докато в нея няма адрес.</source>
        <translation>No QR code: the configuration has no address (Address), so the client cannot connect with it. Copying and saving are turned off until it has one.</translation>
    </message>
    <message>
        <source>Готово</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>Конфигурацията е копирана в клипборда.</source>
        <translation>The configuration was copied to the clipboard.</translation>
    </message>
    <message>
        <source>Запази WireGuard конфигурация</source>
        <translation>Save WireGuard configuration</translation>
    </message>
    <message>
        <source>WireGuard (*.conf);;Всички файлове (*)</source>
        <translation>WireGuard (*.conf);;All files (*)</translation>
    </message>
    <message>
        <source>Записано: %1</source>
        <translation>Saved: %1</translation>
    </message>
    <message>
        <source>Грешка</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Неуспешно записване: %1</source>
        <translation>Could not save: %1</translation>
    </message>
    <message>
        <source>&amp;Копирай .conf</source>
        <translation>Cop&amp;y .conf</translation>
    </message>
    <message>
        <source>&amp;Запази .conf…</source>
        <translation>&amp;Save .conf…</translation>
    </message>
</context>
<context>
    <name>ConnectionBar</name>
    <message>
        <source>%1 (порт %2, TLS, потребител %3)</source>
        <translation>%1 (port %2, TLS, user %3)</translation>
    </message>
    <message>
        <source>%1 (порт %2, потребител %3)</source>
        <translation>%1 (port %2, user %3)</translation>
    </message>
    <message>
        <source>IP/хост на рутера</source>
        <translation>Router&apos;s IP address or host name</translation>
    </message>
    <message>
        <source>Използвай TLS (обичайно порт 8729)</source>
        <translation>Use TLS (usually port 8729)</translation>
    </message>
    <message>
        <source>Запомня и паролата в хранилището за пароли на системата, за следващото стартиране. Хостът, портът, потребителят и TLS се запомнят винаги.</source>
        <translation>Also keep the password in the system&apos;s password store for the next start. The host, port, user and TLS setting are always remembered.</translation>
    </message>
    <message>
        <source>Прекъсни връзката с рутера, за да избереш друг</source>
        <translation>Disconnect from this router to choose another one</translation>
    </message>
    <message>
        <source>&amp;Хост:</source>
        <translation>&amp;Host:</translation>
    </message>
    <message>
        <source>&amp;Порт:</source>
        <translation>P&amp;ort:</translation>
    </message>
    <message>
        <source>T&amp;LS</source>
        <translation>&amp;TLS</translation>
    </message>
    <message>
        <source>По&amp;требител:</source>
        <translation>&amp;User:</translation>
    </message>
    <message>
        <source>Паро&amp;ла:</source>
        <translation>&amp;Password:</translation>
    </message>
    <message>
        <source>Запо&amp;мни</source>
        <translation>Remem&amp;ber</translation>
    </message>
    <message>
        <source>&amp;Свържи се</source>
        <translation>&amp;Connect</translation>
    </message>
    <message>
        <source>П&amp;рекъсни</source>
        <translation>D&amp;isconnect</translation>
    </message>
    <message>
        <source>&amp;Обнови</source>
        <translation>Re&amp;fresh</translation>
    </message>
    <message>
        <source>&amp;WireGuard интерфейс:</source>
        <translation>&amp;WireGuard interface:</translation>
    </message>
    <message>
        <source>&amp;Свързване...</source>
        <translation>&amp;Connecting…</translation>
    </message>
    <message>
        <source>&amp;Свързан</source>
        <translation>&amp;Connected</translation>
    </message>
</context>
<context>
    <name>ConnectionError</name>
    <message>
        <source>Невалидно потребителско име или парола. Моля, провери ги и опитай отново.</source>
        <translation>Invalid user name or password. Please check them and try again.</translation>
    </message>
    <message>
        <source>Грешни идентификационни данни</source>
        <translation>Wrong user name or password</translation>
    </message>
    <message>
        <source>Връзката изтече (timeout). Проверете мрежовата свързаност и reachability на хоста.</source>
        <translation>The connection timed out. Check the network connection and that the host is reachable.</translation>
    </message>
    <message>
        <source>Мрежова временна грешка</source>
        <translation>Network timeout</translation>
    </message>
    <message>
        <source>Няма достъп до рутера (connection refused / unreachable). Уверете се, че IP/порт са правилни и RouterOS API е включен.</source>
        <translation>The router cannot be reached: the connection was refused or the host is unreachable. Check the IP address and port, and that the RouterOS API service is enabled.</translation>
    </message>
    <message>
        <source>Достъп отказан / недостъпен хост</source>
        <translation>Connection refused or host unreachable</translation>
    </message>
    <message>
        <source>Целевият хост отговаря, но не изглежда да поддържа RouterOS API. Проверете IP/порт и че API е активен на устройството.</source>
        <translation>The host answers, but not as a RouterOS API service. Check the IP address and port, and that the API service is enabled on the device.</translation>
    </message>
    <message>
        <source>API неоткрит</source>
        <translation>API not found</translation>
    </message>
    <message>
        <source>Неуспешна връзка към рутера.</source>
        <translation>Could not connect to the router.</translation>
    </message>
    <message>
        <source>Грешка при свързване</source>
        <translation>Connection error</translation>
    </message>
</context>
<context>
    <name>EntryLabels</name>
    <message>
        <source>&lt;без име&gt;</source>
        <translation>&lt;no name&gt;</translation>
    </message>
    <message>
        <source>„%1“</source>
        <translation>“%1”</translation>
    </message>
</context>
<context>
    <name>ErrorDialog</name>
    <message>
        <source>Подробности за грешката</source>
        <translation>Error details</translation>
    </message>
    <message>
        <source>Грешка</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>&amp;Копирай детайли</source>
        <translation>&amp;Copy details</translation>
    </message>
    <message>
        <source>&amp;Повтори</source>
        <translation>&amp;Retry</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
</context>
<context>
    <name>FailureWords</name>
    <message>
        <source>рутерът не прие потребителското име или паролата</source>
        <translation>the router refused the user name or password</translation>
    </message>
    <message>
        <source>рутерът не отговори навреме</source>
        <translation>the router did not answer in time</translation>
    </message>
    <message>
        <source>рутерът е недостъпен или отказа връзката</source>
        <translation>the router could not be reached or refused the connection</translation>
    </message>
    <message>
        <source>на този порт не отговаря RouterOS API</source>
        <translation>what answers on that port is not the RouterOS API</translation>
    </message>
    <message>
        <source>TLS връзката не успя</source>
        <translation>the TLS connection failed</translation>
    </message>
    <message>
        <source>рутерът отказа</source>
        <translation>the router refused</translation>
    </message>
    <message>
        <source>чакането беше прекъснато с „Отказ“</source>
        <translation>the wait was cancelled</translation>
    </message>
    <message>
        <source>отговорът на рутера нарушава API протокола</source>
        <translation>the router&apos;s reply broke the API protocol</translation>
    </message>
    <message>
        <source>рутерът прекрати сесията</source>
        <translation>the router ended the session</translation>
    </message>
    <message>
        <source>Неуспешна връзка към рутера: %1</source>
        <translation>Could not connect to the router: %1</translation>
    </message>
    <message>
        <source>%1 е символна връзка, а не обикновен файл: оставена е както е</source>
        <translation>%1 is a symbolic link, not a regular file: it was left untouched</translation>
    </message>
    <message>
        <source>%1 е папка, а не обикновен файл: оставена е както е</source>
        <translation>%1 is a folder, not a regular file: it was left untouched</translation>
    </message>
    <message>
        <source>%1 е устройство, а не обикновен файл: оставено е както е</source>
        <translation>%1 is a device, not a regular file: it was left untouched</translation>
    </message>
    <message>
        <source>%1 е сокет, а не обикновен файл: оставен е както е</source>
        <translation>%1 is a socket, not a regular file: it was left untouched</translation>
    </message>
    <message>
        <source>%1 е FIFO, а не обикновен файл: оставен е както е</source>
        <translation>%1 is a FIFO, not a regular file: it was left untouched</translation>
    </message>
    <message>
        <source>%1 не е обикновен файл: оставен е както е</source>
        <translation>%1 is not a regular file: it was left untouched</translation>
    </message>
    <message>
        <source>няма право за запис там</source>
        <translation>no permission to write there</translation>
    </message>
    <message>
        <source>файловата система е само за четене</source>
        <translation>the file system is read-only</translation>
    </message>
    <message>
        <source>няма място на диска</source>
        <translation>no space left on the disk</translation>
    </message>
    <message>
        <source>квотата на диска е изчерпана</source>
        <translation>the disk quota is exhausted</translation>
    </message>
    <message>
        <source>файлът е по-голям, отколкото е позволено</source>
        <translation>the file is larger than allowed</translation>
    </message>
    <message>
        <source>папката не съществува</source>
        <translation>the folder does not exist</translation>
    </message>
    <message>
        <source>част от пътя не е папка</source>
        <translation>a part of the path is not a folder</translation>
    </message>
    <message>
        <source>името на файла е твърде дълго</source>
        <translation>the file name is too long</translation>
    </message>
    <message>
        <source>входно-изходна грешка</source>
        <translation>input/output error</translation>
    </message>
    <message>
        <source>системна грешка: %1</source>
        <translation>system error: %1</translation>
    </message>
</context>
<context>
    <name>InterfaceDetails</name>
    <message>
        <source>&lt;липсва&gt;</source>
        <translation>&lt;missing&gt;</translation>
    </message>
    <message>
        <source>&lt;не е намерен адрес&gt;</source>
        <translation>&lt;no address found&gt;</translation>
    </message>
    <message>
        <source>Детайли за интерфейса</source>
        <translation>Interface details</translation>
    </message>
    <message>
        <source>Име:</source>
        <translation>Interface name:</translation>
    </message>
    <message>
        <source>Публичен ключ (server):</source>
        <translation>Server public key:</translation>
    </message>
    <message>
        <source>Порт WG интерфейс:</source>
        <translation>WireGuard port:</translation>
    </message>
    <message>
        <source>Адрес:</source>
        <translation>Address:</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Грешка</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Неуспешно четене на WireGuard интерфейсите: %1</source>
        <translation>Could not read the WireGuard interfaces: %1</translation>
    </message>
    <message>
        <source>Няма WG интерфейси</source>
        <translation>No WireGuard interfaces</translation>
    </message>
    <message>
        <source>На рутера не бяха открити WireGuard интерфейси.</source>
        <translation>No WireGuard interfaces were found on the router.</translation>
    </message>
    <message>
        <source>Бележка</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>Публичният ключ на избрания WG интерфейс не бе прочетен. Конфигурацията ще се генерира, но без PublicKey (server).</source>
        <translation>The public key of the chosen WireGuard interface could not be read. The configuration will be generated without the server&apos;s PublicKey.</translation>
    </message>
    <message>
        <source>Неуспешно четене на адреса на интерфейса: %1</source>
        <translation>Could not read the interface&apos;s address: %1</translation>
    </message>
    <message>
        <source>Не беше намерен IP адрес, асоцииран с WireGuard интерфейса. Ще генерирам ключове, но няма да мога да предложа клиентски IP.</source>
        <translation>The WireGuard interface has no IP address. Keys will be generated, but no client address can be suggested.</translation>
    </message>
    <message>
        <source>Неуспешно четене на peers: %1</source>
        <translation>Could not read the peers: %1</translation>
    </message>
    <message>
        <source>Липсват данни</source>
        <translation>Missing data</translation>
    </message>
    <message>
        <source>Моля, попълни хост и потребител.</source>
        <translation>Please fill in the host and the user.</translation>
    </message>
    <message>
        <source>Паролата не е запомнена</source>
        <translation>Password not remembered</translation>
    </message>
    <message>
        <source>Хранилището за пароли на системата не работи, затова паролата не е запомнена: %1
Хостът, портът, потребителят и TLS са запомнени.</source>
        <translation>The system&apos;s password store does not work, so the password was not remembered: %1
The host, port, user and TLS are remembered.</translation>
    </message>
    <message>
        <source>TLS е включен, но проверката на сертификата е изключена (ssl_verify=False).</source>
        <translation>TLS is on, but the router’s certificate is not checked (ssl_verify=false in the settings file).</translation>
    </message>
    <message>
        <source>Peer създаден/наличен в MikroTik.</source>
        <translation>The peer was added to the MikroTik, or was already on it.</translation>
    </message>
    <message>
        <source>Peer не можа да бъде добавен/намерен.</source>
        <translation>The peer could not be added or found.</translation>
    </message>
    <message>
        <source>Неуспешно добавяне/намиране на peer: %1</source>
        <translation>Could not add or find the peer: %1</translation>
    </message>
    <message>
        <source>Липсва връзка</source>
        <translation>No connection</translation>
    </message>
    <message>
        <source>Няма връзка към рутера. Ще бъде генерирана локална конфигурация; peer няма да бъде добавен на MikroTik.</source>
        <translation>There is no connection to the router. A local configuration will be generated; no peer will be added to the MikroTik.</translation>
    </message>
    <message>
        <source>Готово</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>Създадох локална конфигурация и QR (peer не беше добавен - няма връзка).</source>
        <translation>A local configuration and QR code were made (no peer was added: there is no connection to the router).</translation>
    </message>
    <message>
        <source>Създадох ключове и конфигурация. %1</source>
        <translation>Keys and a configuration were made. %1</translation>
    </message>
    <message>
        <source>Peerloom | Powered by Kestova</source>
        <translation>Peerloom | Powered by Kestova</translation>
    </message>
    <message>
        <source>PEERLOOM | POWERED BY KESTOVA</source>
        <translation>PEERLOOM | POWERED BY KESTOVA</translation>
    </message>
    <message>
        <source>ЗАТВОРИ</source>
        <translation>CLOSE</translation>
    </message>
    <message>
        <source>Затвори приложението</source>
        <translation>Close the application</translation>
    </message>
    <message>
        <source>Кликни за дарение</source>
        <translation>Click to donate</translation>
    </message>
    <message>
        <source>Липсва PrivateKey</source>
        <translation>Missing PrivateKey</translation>
    </message>
    <message>
        <source>Няма PrivateKey за клиента. Генерирай ключове или въведи PrivateKey в полето.</source>
        <translation>There is no PrivateKey for the client. Generate keys or enter a PrivateKey in the field.</translation>
    </message>
    <message>
        <source>Неуспешно обновяване на конфигурация/QR: %1</source>
        <translation>Could not update the configuration and QR code: %1</translation>
    </message>
    <message>
        <source>Генериране на ключове</source>
        <translation>Generate keys</translation>
    </message>
    <message>
        <source>Липсва PrivateKey. Желаете ли да генерирам нови ключове?</source>
        <translation>The PrivateKey is missing. Generate new keys?</translation>
    </message>
    <message>
        <source>Отказ</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>Операцията е отменена.</source>
        <translation>The operation was cancelled.</translation>
    </message>
    <message>
        <source>Не успях да обновя peer: %1</source>
        <translation>Could not update the peer: %1</translation>
    </message>
    <message>
        <source>Невалиден PrivateKey (очакват се 32 байта, base64).</source>
        <translation>Invalid PrivateKey (expected 32 bytes in base64).</translation>
    </message>
    <message>
        <source>Успех</source>
        <translation>Success</translation>
    </message>
    <message>
        <source>Peer-ът беше създаден успешно.</source>
        <translation>The peer was created.</translation>
    </message>
    <message>
        <source>Не успях да създам peer.</source>
        <translation>Could not create the peer.</translation>
    </message>
    <message>
        <source>Няма id</source>
        <translation>No ID</translation>
    </message>
    <message>
        <source>Не мога да намеря идентификатора на peer.</source>
        <translation>Cannot find the peer&apos;s ID.</translation>
    </message>
    <message>
        <source>Не успях да изтрия стария peer: %1</source>
        <translation>Could not remove the old peer: %1</translation>
    </message>
    <message>
        <source>Не успях да създам новия peer след изтриване: %1
Старият peer също не можа да бъде възстановен и вече го няма на рутера: %2</source>
        <translation>Could not create the new peer after removing the old one: %1
The old peer could not be restored either and is no longer on the router: %2</translation>
    </message>
    <message>
        <source>Не успях да създам новия peer след изтриване.</source>
        <translation>Could not create the new peer after removing the old one.</translation>
    </message>
    <message>
        <source>Peer-ът беше обновен успешно.</source>
        <translation>The peer was updated.</translation>
    </message>
    <message>
        <source>Няма промени или обновяването не беше успешно.</source>
        <translation>Nothing was changed: there was nothing to update, or the update failed.</translation>
    </message>
    <message>
        <source>Не успях да обновя локално: %1</source>
        <translation>Could not update the local configuration: %1</translation>
    </message>
    <message>
        <source>Локалната конфигурация беше обновена (няма връзка към рутера).</source>
        <translation>The local configuration was updated (no connection to the router).</translation>
    </message>
    <message>
        <source>Новият публичен ключ вече е на peer %1 (интерфейс %2). Нищо не беше променено.</source>
        <translation>The new public key already belongs to the peer %1 (interface %2). Nothing was changed.</translation>
    </message>
    <message>
        <source>Не успях да сменя ключа на peer: %1</source>
        <translation>Could not change the peer&apos;s key: %1</translation>
    </message>
    <message>
        <source>Четене на WireGuard интерфейсите...</source>
        <translation>Reading the WireGuard interfaces…</translation>
    </message>
    <message>
        <source>Четене на адреса на интерфейса...</source>
        <translation>Reading the interface&apos;s address…</translation>
    </message>
    <message>
        <source>Четене на peers...</source>
        <translation>Reading the peers…</translation>
    </message>
    <message>
        <source>Свързване с рутера...</source>
        <translation>Connecting to the router…</translation>
    </message>
    <message>
        <source>Създаване на клиента на рутера...</source>
        <translation>Creating the client on the router…</translation>
    </message>
    <message>
        <source>Четене на публичния адрес на рутера...</source>
        <translation>Reading the router&apos;s public address…</translation>
    </message>
    <message>
        <source>Записване на peer на рутера...</source>
        <translation>Saving the peer on the router…</translation>
    </message>
    <message>
        <source>Адресът %1 не е в подмрежата %2 на интерфейса %3.</source>
        <translation>The address %1 is not inside %2, the subnet of the interface %3.</translation>
    </message>
    <message>
        <source>Адресът %1 е адресът на мрежата %2, а не на клиент.</source>
        <translation>The address %1 is the network address of %2, not a client&apos;s.</translation>
    </message>
    <message>
        <source>Адресът %1 е (или съдържа) broadcast адреса на мрежата %2, а не на клиент.</source>
        <translation>The address %1 is, or includes, the broadcast address of %2, not a client’s address.</translation>
    </message>
    <message>
        <source>Адресът %1 е (или съдържа) собствения адрес на рутера в %2.</source>
        <translation>The address %1 is, or includes, the router’s own address in %2.</translation>
    </message>
    <message>
        <source>Адресът %1 вече е на peer „%2“.</source>
        <translation>The address %1 already belongs to the peer “%2”.</translation>
    </message>
    <message>
        <source>Адресът %1 се припокрива с %2, която peer „%3“ маршрутизира.</source>
        <translation>The address %1 overlaps %2, which the peer “%3” routes.</translation>
    </message>
    <message>
        <source>Заето име</source>
        <translation>Name taken</translation>
    </message>
    <message>
        <source>На интерфейса %1 вече има peer с име „%2“. Изберете друго име; нищо не беше изпратено към рутера.</source>
        <translation>The interface %1 already has a peer named “%2”. Choose another name; nothing was sent to the router.</translation>
    </message>
    <message>
        <source>Неприет адрес</source>
        <translation>Address not accepted</translation>
    </message>
    <message>
        <source>%1
Нищо не беше изпратено към рутера.</source>
        <translation>%1
Nothing was sent to the router.</translation>
    </message>
    <message>
        <source>Няма QR код: клиентът не е на рутера и тази конфигурация няма да работи, докато не бъде регистриран. Копирането и записването са изключени.</source>
        <translation>No QR code: the client is not on the router, and this configuration will not work until it is registered. Copying and saving are turned off.</translation>
    </message>
    <message>
        <source>Клиентът не е на рутера</source>
        <translation>The client is not on the router</translation>
    </message>
    <message>
        <source>Създадох ключове и конфигурация, но клиентът не е на рутера. %1
За да го регистрирате, проверете „Назначен Адрес:“ и натиснете „ЗАПАЗИ / ОБНОВИ ДАННИ“: това създава peer с ключа от полето „Частен ключ (клиент):“.</source>
        <translation>Keys and a configuration were created, but the client is not on the router. %1
To register it, check “Assigned address:” and press “SAVE / UPDATE”: this creates a peer with the key in “Client private key:”.</translation>
    </message>
    <message>
        <source>Не успях да сменя ключовете: %1</source>
        <translation>The keys could not be changed: %1</translation>
    </message>
    <message>
        <source>Ключовете на peer %1 са сменени. Устройството със старата конфигурация няма да се свързва, докато не получи новата.</source>
        <translation>The keys of the peer %1 have been changed. The device with the old configuration will not connect until it gets the new one.</translation>
    </message>
    <message>
        <source>Нови ключове</source>
        <translation>New keys</translation>
    </message>
    <message>
        <source>Смяна на ключовете на peer...</source>
        <translation>Changing the peer&apos;s keys…</translation>
    </message>
    <message>
        <source>Чужд частен ключ</source>
        <translation>Another client&apos;s private key</translation>
    </message>
    <message>
        <source>Частният ключ в полето не е на peer %1. Записването не сменя ключа на peer: изчистете полето, за да запазите останалите данни, или използвайте „Нови ключове…“. Нищо не беше изпратено.</source>
        <translation>The private key in the field is not the key of the peer %1. Saving never changes a peer&apos;s key: clear the field to save the other details, or use “New keys…”. Nothing was sent.</translation>
    </message>
    <message>
        <source>Изключване на peer...</source>
        <translation>Disabling the peer…</translation>
    </message>
    <message>
        <source>Включване на peer...</source>
        <translation>Enabling the peer…</translation>
    </message>
    <message>
        <source>Не успях да изключа peer %1: %2</source>
        <translation>Could not disable the peer %1: %2</translation>
    </message>
    <message>
        <source>Не успях да включа peer %1: %2</source>
        <translation>Could not enable the peer %1: %2</translation>
    </message>
    <message>
        <source>Премахване на peer</source>
        <translation>Remove peer</translation>
    </message>
    <message>
        <source>Да премахна ли peer %1 от рутера? Устройството с неговата конфигурация вече няма да може да се свързва.</source>
        <translation>Remove the peer %1 from the router? The device with its configuration will no longer be able to connect.</translation>
    </message>
    <message>
        <source>Премахване на peer...</source>
        <translation>Removing the peer…</translation>
    </message>
    <message>
        <source>Не успях да премахна peer %1: %2</source>
        <translation>Could not remove the peer %1: %2</translation>
    </message>
    <message>
        <source>Предварително споделеният ключ (preshared key) на peer-а също се премахва, защото новата конфигурация не го съдържа.</source>
        <translation>The peer&apos;s preshared key is removed too, since the new configuration does not contain it.</translation>
    </message>
    <message>
        <source>Peer %1 остава на рутера, но ключът му се сменя с нов.
Устройството със старата конфигурация спира да се свързва, докато не получи новата.%2
Да сменя ли ключовете?</source>
        <translation>The peer %1 stays on the router, but its key is replaced with a new one.
The device with the old configuration stops connecting until it gets the new one.%2
Change the keys?</translation>
    </message>
    <message>
        <source>Адресът %1 е втори адрес на клиента в %2: клиентът има по един адрес от всяко семейство (IPv4 и IPv6).</source>
        <translation>The address %1 is a second address of the client in %2: a client has one address of each family (IPv4 and IPv6).</translation>
    </message>
    <message>
        <source>Състоянието не е обновено: %1</source>
        <translation>The status was not refreshed: %1</translation>
    </message>
    <message>
        <source>Името</source>
        <translation>The name</translation>
    </message>
    <message>
        <source>Коментарът</source>
        <translation>The comment</translation>
    </message>
    <message>
        <source>Адресът</source>
        <translation>The address</translation>
    </message>
    <message>
        <source>%1 съдържа контролен знак или нов ред (%2), които не са позволени.</source>
        <translation>%1 contains a control character or a line break (%2), which is not allowed.</translation>
    </message>
    <message>
        <source>%1 надхвърля %2 знака.</source>
        <translation>%1 is longer than %2 characters.</translation>
    </message>
    <message>
        <source>Името „%1“ съдържа „%2“, който на този рутер отделя името в коментара.</source>
        <translation>The name “%1” contains “%2”, which this router uses to end the name kept in the comment.</translation>
    </message>
    <message>
        <source>„%1“ не е IPv4 или IPv6 адрес или мрежа.</source>
        <translation>“%1” is not an IPv4 or IPv6 address or network.</translation>
    </message>
    <message>
        <source>Адресът %1 е от семейство, от което интерфейсът %2 няма адрес.</source>
        <translation>The interface %2 has no address of the same family (IPv4 or IPv6) as %1.</translation>
    </message>
    <message>
        <source>Адресът %1 е с префикс, различен от този на подмрежата %2 и от този на хост.</source>
        <translation>The prefix of the address %1 is neither that of the subnet %2 nor that of a single host.</translation>
    </message>
    <message>
        <source>Неприета стойност</source>
        <translation>Value refused</translation>
    </message>
    <message>
        <source>Полето DNS</source>
        <translation>The DNS field</translation>
    </message>
    <message>
        <source>„%1“ в полето DNS не е IPv4 или IPv6 адрес.</source>
        <translation>“%1” in the DNS field is not an IPv4 or IPv6 address.</translation>
    </message>
    <message>
        <source>Премахване на мрежи</source>
        <translation>Remove networks</translation>
    </message>
    <message>
        <source>„Назначен Адрес:“ вече не съдържа %1, които peer маршрутизира. Да бъдат ли премахнати от рутера?</source>
        <translation>“Assigned address:” no longer contains %1, which the peer routes. Remove them from the router?</translation>
    </message>
    <message>
        <source>Няма QR код</source>
        <translation>No QR code</translation>
    </message>
    <message>
        <source>Създадох ключове и локална конфигурация без адрес (peer не беше добавен - няма връзка), затова QR код няма.
За QR кода впишете адреса на клиента в „Назначен Адрес:“ и натиснете „ЗАПАЗИ / ОБНОВИ ДАННИ“.</source>
        <translation>Keys and a local configuration were made, but without an address, so there is no QR code (no peer was added: there is no connection to the router).
For the QR code, type the client’s address in “Assigned address:” and press “SAVE / UPDATE”.</translation>
    </message>
    <message>
        <source>Клиентът не е запазен</source>
        <translation>Unsaved client</translation>
    </message>
    <message>
        <source>Конфигурацията на клиента %1 не е нито копирана, нито записана. Частният му ключ не съществува никъде другаде: ако продължите, ключът се губи и на клиента ще трябват нови ключове.
Върнете се, за да копирате или запишете конфигурацията.</source>
        <translation>The configuration of client %1 has been neither copied nor saved. Its private key exists nowhere else: if you go on, the key is lost and the client will need new keys.
Go back to copy or save the configuration.</translation>
    </message>
    <message>
        <source>&amp;Назад</source>
        <translation>Go &amp;back</translation>
    </message>
    <message>
        <source>&amp;Откажи се от ключа</source>
        <translation>&amp;Discard the key</translation>
    </message>
    <message>
        <source>Минимизирай</source>
        <translation>Minimise</translation>
    </message>
    <message>
        <source>Възстанови размера</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>Максимизирай</source>
        <translation>Maximise</translation>
    </message>
    <message>
        <source>и още %1</source>
        <translation>and %1 more</translation>
    </message>
    <message>
        <source>Да премахна ли тези %1 peers от рутера: %2? Устройствата с техните конфигурации вече няма да могат да се свързват.</source>
        <translation>Remove these %1 peers from the router: %2? The devices with their configurations will no longer be able to connect.</translation>
    </message>
    <message>
        <source>Включване на %1 peers...</source>
        <translation>Enabling %1 peers...</translation>
    </message>
    <message>
        <source>Изключване на %1 peers...</source>
        <translation>Disabling %1 peers...</translation>
    </message>
    <message>
        <source>Премахване на %1 peers...</source>
        <translation>Removing %1 peers...</translation>
    </message>
    <message>
        <source>%1: не беше опитан, връзката с рутера прекъсна</source>
        <translation>%1: not tried, the connection to the router was lost</translation>
    </message>
    <message>
        <source>Не успях да премахна %1 от %2 peers:</source>
        <translation>Could not remove %1 of %2 peers:</translation>
    </message>
    <message>
        <source>Не успях да изключа %1 от %2 peers:</source>
        <translation>Could not disable %1 of %2 peers:</translation>
    </message>
    <message>
        <source>Не успях да включа %1 от %2 peers:</source>
        <translation>Could not enable %1 of %2 peers:</translation>
    </message>
</context>
<context>
    <name>PeerForm</name>
    <message>
        <source>КЛИЕНТСКИ ПАНЕЛ ЗА ПОТРЕБИТЕЛИ (PEER):</source>
        <translation>CLIENTS (PEERS):</translation>
    </message>
    <message>
        <source>Генериран Потребител (peer)</source>
        <translation>Client (peer)</translation>
    </message>
    <message>
        <source>Публичен ключ (клиент):</source>
        <translation>Client public key:</translation>
    </message>
    <message>
        <source>Клиентът на рутера:</source>
        <translation>Client on the router:</translation>
    </message>
    <message>
        <source>Опции за .conf</source>
        <translation>.conf options</translation>
    </message>
    <message>
        <source>PrivateKey (ще бъде попълнен при генериране)</source>
        <translation>PrivateKey (filled in when keys are generated)</translation>
    </message>
    <message>
        <source>Генерирай ключове и добави peer в MikroTik. След това можеш да редактираш и да Запазиш/Обновиш peer-а.</source>
        <translation>Generate keys to add a peer on the MikroTik; you can then edit the peer and save it.</translation>
    </message>
    <message>
        <source>Нови ключове за заредения peer: той остава на рутера, сменя се само ключът му.</source>
        <translation>New keys for the loaded peer: it stays on the router, only its key changes.</translation>
    </message>
    <message>
        <source>DNS %1</source>
        <translation>DNS %1</translation>
    </message>
    <message>
        <source>&amp;Име (name):</source>
        <translation>&amp;Name:</translation>
    </message>
    <message>
        <source>Ком&amp;ентар / Бележка:</source>
        <translation>Co&amp;mment:</translation>
    </message>
    <message>
        <source>&amp;Назначен Адрес:</source>
        <translation>Assi&amp;gned address:</translation>
    </message>
    <message>
        <source>&amp;Частен ключ (клиент):</source>
        <translation>C&amp;lient private key:</translation>
    </message>
    <message>
        <source>&amp;DNS:</source>
        <translation>&amp;DNS:</translation>
    </message>
    <message>
        <source>AllowedIP&amp;s (в .conf):</source>
        <translation>&amp;AllowedIPs (in the .conf):</translation>
    </message>
    <message>
        <source>&amp;ГЕНЕРИРАЙ КОНФИГУРАЦИЯ И QR КОД</source>
        <translation>GENERATE CONFIGURATION AND &amp;QR CODE</translation>
    </message>
    <message>
        <source>ЗАПАЗИ / ОБНОВИ &amp;ДАННИ</source>
        <translation>SA&amp;VE / UPDATE</translation>
    </message>
    <message>
        <source>Но&amp;ви ключове…</source>
        <translation>New &amp;keys…</translation>
    </message>
</context>
<context>
    <name>PeerList</name>
    <message>
        <source>Търсене по име, коментар, адрес или ключ (Ctrl+F)</source>
        <translation>Search by name, comment, address or key (Ctrl+F)</translation>
    </message>
    <message>
        <source>Търсене на peer</source>
        <translation>Search peers</translation>
    </message>
    <message>
        <source>Празен формуляр за нов peer; избраният peer се освобождава</source>
        <translation>Clears the form for a new peer; the selected peer is deselected</translation>
    </message>
    <message>
        <source>Включи</source>
        <translation>Enable</translation>
    </message>
    <message>
        <source>Изключи</source>
        <translation>Disable</translation>
    </message>
    <message>
        <source>Премахни…</source>
        <translation>Remove…</translation>
    </message>
    <message>
        <source>Копирай публичния ключ</source>
        <translation>Copy public key</translation>
    </message>
    <message>
        <source>Няма peers за този интерфейс</source>
        <translation>This interface has no peers</translation>
    </message>
    <message>
        <source>Peer за из&amp;брания интерфейс:</source>
        <translation>P&amp;eers on this interface:</translation>
    </message>
    <message>
        <source>&lt;С&amp;ъздай нов peer&gt;</source>
        <translation>&lt;C&amp;reate a new peer&gt;</translation>
    </message>
    <message>
        <source>Нови ключове…</source>
        <translation>New keys…</translation>
    </message>
</context>
<context>
    <name>PeerStatus</name>
    <message>
        <source>%1 седм.</source>
        <translation>%1 w</translation>
    </message>
    <message>
        <source>%1 д</source>
        <translation>%1 d</translation>
    </message>
    <message>
        <source>%1 ч</source>
        <translation>%1 h</translation>
    </message>
    <message>
        <source>%1 мин</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>%1 сек</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 Б</source>
        <translation>%1 B</translation>
    </message>
    <message>
        <source>%1,%2 КиБ</source>
        <translation>%1.%2 KiB</translation>
    </message>
    <message>
        <source>%1,%2 МиБ</source>
        <translation>%1.%2 MiB</translation>
    </message>
    <message>
        <source>%1,%2 ГиБ</source>
        <translation>%1.%2 GiB</translation>
    </message>
    <message>
        <source>%1,%2 ТиБ</source>
        <translation>%1.%2 TiB</translation>
    </message>
    <message>
        <source>%1,%2 ПиБ</source>
        <translation>%1.%2 PiB</translation>
    </message>
</context>
<context>
    <name>PeerTableModel</name>
    <message>
        <source>%1 (зададен %2)</source>
        <translation>%1 (set to %2)</translation>
    </message>
    <message>
        <source>Изключен</source>
        <translation>Disabled</translation>
    </message>
    <message>
        <source>Име</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Коментар</source>
        <translation>Comment</translation>
    </message>
    <message>
        <source>Адрес</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Ключ</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>Endpoint</source>
        <translation>Endpoint</translation>
    </message>
    <message>
        <source>Последен handshake</source>
        <translation>Last handshake</translation>
    </message>
    <message>
        <source>Получени</source>
        <translation>Received</translation>
    </message>
    <message>
        <source>Изпратени</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>Keepalive</source>
        <translation>Keepalive</translation>
    </message>
    <message>
        <source>&lt;без име&gt;</source>
        <translation>&lt;no name&gt;</translation>
    </message>
    <message>
        <source>никога</source>
        <translation>never</translation>
    </message>
</context>
<context>
    <name>RouterWork</name>
    <message>
        <source>Изчакване на рутера</source>
        <translation>Waiting for the router</translation>
    </message>
    <message>
        <source>&amp;Отказ</source>
        <translation>&amp;Cancel</translation>
    </message>
</context>
</TS>
