<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AboutDlg</name>
    <message>
        <source>关于 BB Device</source>
        <translation>About BB Device</translation>
    </message>
    <message>
        <source>QX USB Programmer，1.1.9 版</source>
        <translation>QX USB Programmer, version 1.1.9</translation>
    </message>
    <message>
        <source>版权所有 (C) 保留所有权利。</source>
        <translation>Copyright (C). All rights reserved.</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>CBoardLogWindow</name>
    <message>
        <source>%1: last run</source>
        <translation>%1: last run</translation>
    </message>
    <message>
        <source>%1, serial %2, %3</source>
        <translation>%1, serial %2, %3</translation>
    </message>
    <message>
        <source>No run yet.</source>
        <translation>No run yet.</translation>
    </message>
</context>
<context>
    <name>CBoardTile</name>
    <message>
        <source>Burn again</source>
        <translation>Burn again</translation>
    </message>
    <message>
        <source>already passed</source>
        <translation>already passed</translation>
    </message>
    <message>
        <source>PASS: %1</source>
        <translation>PASS: %1</translation>
    </message>
    <message>
        <source>waiting</source>
        <translation>waiting</translation>
    </message>
    <message>
        <source>burning</source>
        <translation>burning</translation>
    </message>
    <message>
        <source>PASS</source>
        <translation>PASS</translation>
    </message>
    <message>
        <source>FAIL</source>
        <translation>FAIL</translation>
    </message>
    <message>
        <source>%1  SN: %2</source>
        <translation>%1  SN: %2</translation>
    </message>
    <message>
        <source>%1
Click for the log of its last run.</source>
        <translation>%1
Click for the log of its last run.</translation>
    </message>
    <message>
        <source>FAIL: %1</source>
        <translation>FAIL: %1</translation>
    </message>
    <message>
        <source>empty</source>
        <translation>empty</translation>
    </message>
    <message>
        <source>empty, last: %1</source>
        <translation>empty, last: %1</translation>
    </message>
</context>
<context>
    <name>CFWUpdate</name>
    <message>
        <source>FW File too big!</source>
        <translation>FW File too big!</translation>
    </message>
    <message>
        <source>Memory Size MisMatch!</source>
        <translation>Memory Size MisMatch!</translation>
    </message>
    <message>
        <source>不支持这种芯片（芯片代码 %1）：没有擦除，也没有写入</source>
        <translation>This chip is not supported (chip code %1): nothing was erased or written</translation>
    </message>
    <message>
        <source>Please select a file</source>
        <translation>Please select a file</translation>
    </message>
    <message>
        <source>The file is empty!</source>
        <translation>The file is empty!</translation>
    </message>
    <message>
        <source>发生异常错误</source>
        <translation>An unexpected error occurred</translation>
    </message>
    <message>
        <source>The file size greater than the selected size!</source>
        <translation>The file size greater than the selected size!</translation>
    </message>
    <message>
        <source>Please select a Memory Size of 64K+192K!</source>
        <translation>Please select a Memory Size of 64K+192K!</translation>
    </message>
    <message>
        <source>Please select the correct Memory Size!</source>
        <translation>Please select the correct Memory Size!</translation>
    </message>
</context>
<context>
    <name>CFWUpdatePage</name>
    <message>
        <source>File</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Hex File(*.hex)|*.hex|Bin Files(*.bin)|*.bin|Text Files(*.txt)|*.txt||</source>
        <translation>Hex File(*.hex)|*.hex|Bin Files(*.bin)|*.bin|Text Files(*.txt)|*.txt||</translation>
    </message>
</context>
<context>
    <name>CLineTile</name>
    <message>
        <source>Starting</source>
        <translation>Starting</translation>
    </message>
    <message>
        <source>Waiting for boards</source>
        <translation>Waiting for boards</translation>
    </message>
    <message>
        <source>Burning %1</source>
        <translation>Burning %1</translation>
    </message>
    <message>
        <source>Stopping</source>
        <translation>Stopping</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>Refused</source>
        <translation>Refused</translation>
    </message>
    <message>
        <source>Heard %1 s ago</source>
        <translation>Heard %1 s ago</translation>
    </message>
    <message>
        <source>Heard %1 min ago</source>
        <translation>Heard %1 min ago</translation>
    </message>
    <message>
        <source>Heard %1 h ago</source>
        <translation>Heard %1 h ago</translation>
    </message>
    <message>
        <source>No failure</source>
        <translation>No failure</translation>
    </message>
    <message>
        <source>Last failure: %1</source>
        <translation>Last failure: %1</translation>
    </message>
    <message>
        <source>No job</source>
        <translation>No job</translation>
    </message>
    <message>
        <source>Silent (last: %1)</source>
        <translation>Silent (last: %1)</translation>
    </message>
    <message>
        <source>Passed %1   Failed %2</source>
        <translation>Passed %1   Failed %2</translation>
    </message>
    <message>
        <source>Stopping: %1 still burning</source>
        <translation>Stopping: %1 still burning</translation>
    </message>
</context>
<context>
    <name>CLineWindow</name>
    <message>
        <source>Line: %1</source>
        <translation>Line: %1</translation>
    </message>
    <message>
        <source>Connecting to %1 ...</source>
        <translation>Connecting to %1 ...</translation>
    </message>
    <message>
        <source>No records database is named: give its URL in the Database field, in the job, or after --line.</source>
        <translation>No records database is named: give its URL in the Database field, in the job, or after --line.</translation>
    </message>
    <message>
        <source>%1: %2 (trying again)</source>
        <translation>%1: %2 (trying again)</translation>
    </message>
    <message>
        <source>No station has reported to %1 yet.</source>
        <translation>No station has reported to %1 yet.</translation>
    </message>
    <message>
        <source>%1: %2 stations</source>
        <translation>%1: %2 stations</translation>
    </message>
</context>
<context>
    <name>CProductionPage</name>
    <message>
        <source>Check the files again</source>
        <translation>Check the files again</translation>
    </message>
    <message>
        <source>Cannot start: %1</source>
        <translation>Cannot start: %1</translation>
    </message>
    <message>
        <source>no records file</source>
        <translation>no records file</translation>
    </message>
    <message>
        <source>Stopping: finishing the running burns</source>
        <translation>Stopping: finishing the running burns</translation>
    </message>
    <message>
        <source>Running: plug in boards</source>
        <translation>Running: plug in boards</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>Records</source>
        <translation>Records</translation>
    </message>
    <message>
        <source>JSON Lines(*.jsonl)|*.jsonl||</source>
        <translation>JSON Lines(*.jsonl)|*.jsonl||</translation>
    </message>
    <message>
        <source>Cannot open the folder %1</source>
        <translation>Cannot open the folder %1</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>the pages&apos; settings (not saved)</source>
        <translation>the pages&apos; settings (not saved)</translation>
    </message>
    <message>
        <source>A burn is running on the firmware or OSD page: open the job in operator mode once it has ended.</source>
        <translation>A burn is running on the firmware or OSD page: open the job in operator mode once it has ended.</translation>
    </message>
    <message>
        <source>The job %1 is refused: %2</source>
        <translation>The job %1 is refused: %2</translation>
    </message>
    <message>
        <source>Job</source>
        <translation>Job</translation>
    </message>
    <message>
        <source>Job Files(*.qxjob)|*.qxjob||</source>
        <translation>Job Files(*.qxjob)|*.qxjob||</translation>
    </message>
    <message>
        <source>The job is not saved: %1</source>
        <translation>The job is not saved: %1</translation>
    </message>
    <message>
        <source>Line...</source>
        <translation>Line...</translation>
    </message>
    <message>
        <source>Records database %1: %2</source>
        <translation>Records database %1: %2</translation>
    </message>
    <message>
        <source>Stopping: giving up the database&apos;s connect</source>
        <translation>Stopping: giving up the database&apos;s connect</translation>
    </message>
</context>
<context>
    <name>CRecordsDbPanel</name>
    <message>
        <source>Database %1, %2 waiting</source>
        <translation>Database %1, %2 waiting</translation>
    </message>
    <message>
        <source>Database:</source>
        <translation>Database:</translation>
    </message>
    <message>
        <source>Connecting to the database</source>
        <translation>Connecting to the database</translation>
    </message>
    <message>
        <source>No database</source>
        <translation>No database</translation>
    </message>
    <message>
        <source>The database URL must not hold a password: keep it in ~/.pgpass or a service file.</source>
        <translation>The database URL must not hold a password: keep it in ~/.pgpass or a service file.</translation>
    </message>
    <message>
        <source>connected</source>
        <translation>connected</translation>
    </message>
    <message>
        <source>unreachable</source>
        <translation>unreachable</translation>
    </message>
    <message>
        <source>refused</source>
        <translation>refused</translation>
    </message>
    <message>
        <source>caught up</source>
        <translation>caught up</translation>
    </message>
    <message>
        <source>waiting</source>
        <translation>waiting</translation>
    </message>
</context>
<context>
    <name>CShiftChart</name>
    <message>
        <source>%1 boards/hour, yield %2 %</source>
        <translation>%1 boards/hour, yield %2 %</translation>
    </message>
    <message>
        <source>%1 × %2</source>
        <translation>%1 × %2</translation>
    </message>
    <message>
        <source>(no reason given)</source>
        <translation>(no reason given)</translation>
    </message>
</context>
<context>
    <name>CStationNameField</name>
    <message>
        <source>Station:</source>
        <translation>Station:</translation>
    </message>
    <message>
        <source>This station&apos;s name in the line view</source>
        <translation>This station&apos;s name in the line view</translation>
    </message>
</context>
<context>
    <name>CUpdateOSD</name>
    <message>
        <source>未选择任何文件</source>
        <translation>No file was chosen</translation>
    </message>
    <message>
        <source>请先选择升级的文件</source>
        <translation>Please choose the files to burn first</translation>
    </message>
    <message>
        <source>读取 %1 文件失败！%2</source>
        <translation>Cannot read the file %1: %2</translation>
    </message>
    <message>
        <source>请填写16进制地址</source>
        <translation>Please enter a hexadecimal address</translation>
    </message>
</context>
<context>
    <name>CUpdateOSDPage</name>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>文本文件(*.txt)|*.txt||</source>
        <translation>Text Files(*.txt)|*.txt||</translation>
    </message>
</context>
<context>
    <name>CWinUsbDevice</name>
    <message>
        <source>WinUsb_Initialize error code:%1</source>
        <translation>WinUsb_Initialize error code:%1</translation>
    </message>
</context>
<context>
    <name>CZIZID341EApp</name>
    <message>
        <source>程序已经运行！</source>
        <translation>The program is already running!</translation>
    </message>
</context>
<context>
    <name>CZIZID341EDlg</name>
    <message>
        <source>Production stopped: %1 passed, %2 failed</source>
        <translation>Production stopped: %1 passed, %2 failed</translation>
    </message>
    <message>
        <source>关于 ZIZ(ID341E)(&amp;A)...</source>
        <translation>&amp;About ZIZ(ID341E)...</translation>
    </message>
    <message>
        <source>FW Update</source>
        <translation>FW Update</translation>
    </message>
    <message>
        <source>OSD Update</source>
        <translation>OSD Update</translation>
    </message>
    <message>
        <source>Production</source>
        <translation>Production</translation>
    </message>
    <message>
        <source>Production running: %1 passed, %2 failed</source>
        <translation>Production running: %1 passed, %2 failed</translation>
    </message>
</context>
<context>
    <name>FWUpdatePage</name>
    <message>
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Hex File:</source>
        <translation>Hex File:</translation>
    </message>
    <message>
        <source>Burn</source>
        <translation>Burn</translation>
    </message>
    <message>
        <source>ms</source>
        <translation>ms</translation>
    </message>
    <message>
        <source>Packet Num:</source>
        <translation>Packet Num:</translation>
    </message>
    <message>
        <source>Packet Size:</source>
        <translation>Packet Size:</translation>
    </message>
    <message>
        <source>Delay:</source>
        <translation>Delay:</translation>
    </message>
    <message>
        <source>Block Erase:</source>
        <translation>Block Erase:</translation>
    </message>
    <message>
        <source>Parameter</source>
        <translation>Parameter</translation>
    </message>
    <message>
        <source>Display Log</source>
        <translation>Display Log</translation>
    </message>
    <message>
        <source>Display Data</source>
        <translation>Display Data</translation>
    </message>
    <message>
        <source>Memory Size:</source>
        <translation>Memory Size:</translation>
    </message>
    <message>
        <source>Burn Type:</source>
        <translation>Burn Type:</translation>
    </message>
    <message>
        <source>GetFWVer</source>
        <translation>GetFWVer</translation>
    </message>
    <message>
        <source>Get Crc</source>
        <translation>Get Crc</translation>
    </message>
    <message>
        <source>CRC:</source>
        <translation>CRC:</translation>
    </message>
</context>
<context>
    <name>FailureKind</name>
    <message>
        <source>重新插好板子，再烧一次</source>
        <translation>Re-seat the board and burn it again</translation>
    </message>
    <message>
        <source>把板子放到一边</source>
        <translation>Set the board aside</translation>
    </message>
    <message>
        <source>请叫线上工程师</source>
        <translation>Call the line engineer</translation>
    </message>
    <message>
        <source>已回读，校验一致</source>
        <translation>read back and matched</translation>
    </message>
    <message>
        <source>已写入，未回读</source>
        <translation>written, not read back</translation>
    </message>
    <message>
        <source>板子拒收数据</source>
        <translation>Board refused the data</translation>
    </message>
    <message>
        <source>板子断开了</source>
        <translation>Board disconnected</translation>
    </message>
    <message>
        <source>板子没有回应</source>
        <translation>Board stopped answering</translation>
    </message>
    <message>
        <source>校验和不一致</source>
        <translation>Checksum mismatch</translation>
    </message>
    <message>
        <source>打不开板子</source>
        <translation>Could not open the board</translation>
    </message>
    <message>
        <source>文件有问题</source>
        <translation>File fault</translation>
    </message>
    <message>
        <source>芯片与任务不符</source>
        <translation>Chip does not fit the job</translation>
    </message>
    <message>
        <source>烧录被中止</source>
        <translation>Burn abandoned</translation>
    </message>
    <message>
        <source>工作站出错</source>
        <translation>Station error</translation>
    </message>
</context>
<context>
    <name>FirmwareLoad</name>
    <message>
        <source>The file is too large!</source>
        <translation>The file is too large!</translation>
    </message>
    <message>
        <source>Read %1 File Fail！%2</source>
        <translation>Cannot read the file %1: %2</translation>
    </message>
    <message>
        <source>The file format is incorrect!</source>
        <translation>The file format is incorrect!</translation>
    </message>
    <message>
        <source>The image is larger than 16 MB!</source>
        <translation>The image is larger than 16 MB!</translation>
    </message>
</context>
<context>
    <name>JobSummary</name>
    <message>
        <source>Memory %1, %2, %3</source>
        <translation>Memory %1, %2, %3</translation>
    </message>
    <message>
        <source>by each chip</source>
        <translation>by each chip</translation>
    </message>
    <message>
        <source>, then the OSD files</source>
        <translation>, then the OSD files</translation>
    </message>
    <message>
        <source>none: open a firmware file on the FW Update page</source>
        <translation>none: open a firmware file on the FW Update page</translation>
    </message>
    <message>
        <source>cannot read %1</source>
        <translation>cannot read %1</translation>
    </message>
    <message>
        <source>; warning: %1</source>
        <translation>; warning: %1</translation>
    </message>
</context>
<context>
    <name>PagesJob</name>
    <message>
        <source>Open a firmware file on the FW Update page first.</source>
        <translation>Open a firmware file on the FW Update page first.</translation>
    </message>
    <message>
        <source>Open the three OSD files on the OSD Update page first.</source>
        <translation>Open the three OSD files on the OSD Update page first.</translation>
    </message>
    <message>
        <source>the pages&apos; settings</source>
        <translation>the pages&apos; settings</translation>
    </message>
</context>
<context>
    <name>ProductionPage</name>
    <message>
        <source>Job</source>
        <translation>Job</translation>
    </message>
    <message>
        <source>Image:</source>
        <translation>Image:</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>Options:</translation>
    </message>
    <message>
        <source>Also burn the OSD files</source>
        <translation>Also burn the OSD files</translation>
    </message>
    <message>
        <source>Records:</source>
        <translation>Records:</translation>
    </message>
    <message>
        <source>Choose</source>
        <translation>Choose</translation>
    </message>
    <message>
        <source>Open Folder</source>
        <translation>Open Folder</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Passed:</source>
        <translation>Passed:</translation>
    </message>
    <message>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <source>Failed:</source>
        <translation>Failed:</translation>
    </message>
    <message>
        <source>Total:</source>
        <translation>Total:</translation>
    </message>
    <message>
        <source>Boards</source>
        <translation>Boards</translation>
    </message>
    <message>
        <source>Records</source>
        <translation>Records</translation>
    </message>
    <message>
        <source>Job:</source>
        <translation>Job:</translation>
    </message>
    <message>
        <source>Operator mode</source>
        <translation>Operator mode</translation>
    </message>
    <message>
        <source>Open Job…</source>
        <translation>Open Job…</translation>
    </message>
    <message>
        <source>Save Job…</source>
        <translation>Save Job…</translation>
    </message>
    <message>
        <source>Pages</source>
        <translation>Pages</translation>
    </message>
    <message>
        <source>Shift</source>
        <translation>Shift</translation>
    </message>
</context>
<context>
    <name>RecordsTable</name>
    <message>
        <source>Time</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Board</source>
        <translation>Board</translation>
    </message>
    <message>
        <source>Serial</source>
        <translation>Serial</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>Seconds</source>
        <translation>Seconds</translation>
    </message>
    <message>
        <source>Reason</source>
        <translation>Reason</translation>
    </message>
    <message>
        <source>PASS</source>
        <translation>PASS</translation>
    </message>
    <message>
        <source>FAIL</source>
        <translation>FAIL</translation>
    </message>
    <message>
        <source>Slot</source>
        <translation>Slot</translation>
    </message>
    <message>
        <source>Detail</source>
        <translation>Detail</translation>
    </message>
</context>
<context>
    <name>Station</name>
    <message>
        <source>序列号 %1 已经通过这个任务：不再烧写，除非允许重烧</source>
        <translation>Serial %1 already passed this job: not burnt again unless a re-burn is allowed</translation>
    </message>
    <message>
        <source>发生异常错误</source>
        <translation>An unexpected error occurred</translation>
    </message>
</context>
<context>
    <name>UpdateOSDPage</name>
    <message>
        <source>OSD Parameter</source>
        <translation>OSD Parameter</translation>
    </message>
    <message>
        <source>Display Log</source>
        <translation>Display Log</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Color Start Addr:0x</source>
        <translation>Color Start Addr:0x</translation>
    </message>
    <message>
        <source>Color File:</source>
        <translation>Color File:</translation>
    </message>
    <message>
        <source>OpenColorFile</source>
        <translation>OpenColorFile</translation>
    </message>
    <message>
        <source>Cmd Start Addr:0x</source>
        <translation>Cmd Start Addr:0x</translation>
    </message>
    <message>
        <source>Cmd File:</source>
        <translation>Cmd File:</translation>
    </message>
    <message>
        <source>Font Start Addr:0x</source>
        <translation>Font Start Addr:0x</translation>
    </message>
    <message>
        <source>Font File:</source>
        <translation>Font File:</translation>
    </message>
    <message>
        <source>OpenCmdFile</source>
        <translation>OpenCmdFile</translation>
    </message>
    <message>
        <source>OpenFontFile</source>
        <translation>OpenFontFile</translation>
    </message>
    <message>
        <source>Burn</source>
        <translation>Burn</translation>
    </message>
    <message>
        <source>Font</source>
        <translation>Font</translation>
    </message>
    <message>
        <source>Cmd</source>
        <translation>Cmd</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>Color</translation>
    </message>
</context>
<context>
    <name>ZIZID341EDlg</name>
    <message>
        <source>QX USB Programmer</source>
        <translation>QX USB Programmer</translation>
    </message>
    <message>
        <source>Device:</source>
        <translation>Device:</translation>
    </message>
</context>
</TS>
