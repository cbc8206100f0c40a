"""What the update flows' tables share: a Wine prefix of the group's own whose
PowerShell is the recording stand-in, and releases signed with the key the
client trusts, offered by the portal's update endpoint."""
import base64
import glob
import json
import os
import shutil
import subprocess
import zipfile

from page_driver import check, equal, wait_until

VERSION = "0.0.2"
NOTES = 'ZELVOR经销商端 %s\n- "对账单" 导出已修复 · it\'s fixed' % VERSION
PACKAGE = "zelvor-dealer-%s-x64.zip" % VERSION
MSI = "zelvor-dealer-%s-x64.msi" % VERSION
OFFER_TITLE = "A new version of ZELVOR经销商端 is available! "
POWERSHELL = "drive_c/windows/system32/WindowsPowerShell/v1.0/powershell.exe"


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def prepare(args, work, prefix):
    """The stand-in in the group's prefix, and the release the portal offers."""
    powershell = os.path.join(prefix, POWERSHELL)
    check(os.path.isdir(os.path.dirname(powershell)), "the new prefix has no PowerShell folder")
    shutil.copyfile(args.stand_in, powershell)
    records = os.path.join(work, "records")
    shutil.rmtree(records, ignore_errors=True)
    os.makedirs(records)
    update_dir = os.path.join(work, "update")
    publish(update_dir, os.path.join(args.update_key, "update-key.sec"))
    return {"env": {"STANDIN_RECORDS": wine_path(records)}, "update_dir": update_dir}


def publish(update_dir, secret_key):
    """Makes the signed release of VERSION (a package holding an MSI) in
    `update_dir`, where the portal's update endpoint offers it; answers the
    package's size."""
    os.makedirs(update_dir, exist_ok=True)
    package = os.path.join(update_dir, PACKAGE)
    with zipfile.ZipFile(package, "w", zipfile.ZIP_DEFLATED) as archive:
        # Never run: the stand-in PowerShell only records that it was asked to.
        archive.writestr(MSI, os.urandom(256 * 1024))
    signature = package + ".minisig"
    if os.path.exists(signature):
        os.remove(signature)
    subprocess.run(["minisign", "-S", "-s", secret_key, "-m", package], check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL)
    release = {"version": VERSION, "notes": NOTES, "pub_date": "2026-06-01T08:00:00Z", "url": "/updates/" + PACKAGE,
               "signature": base64.b64encode(open(signature, "rb").read()).decode()}
    with open(os.path.join(update_dir, "release.json"), "w", encoding="utf-8") as f:
        json.dump(release, f, ensure_ascii=False)
    return os.path.getsize(package)


def stand_in_calls(client):
    """Every recorded start of the stand-in: [image path, arguments...]."""
    records = os.path.join(client.work, "records")
    return [open(path, "rb").read().decode().split("\0")[:-1] for path in sorted(glob.glob(records + "/*.call"))]


def expect_powershell_handover(client):
    """The client ends with 0, having handed the package's MSI to PowerShell."""
    equal(client.wait_for_exit(), 0, "the client's exit status after the handover")
    calls = wait_until("the stand-in PowerShell's start", lambda: stand_in_calls(client), 30)
    equal(len(calls), 1, "starts of the stand-in")
    image, arguments = calls[0][0], calls[0][1:]
    check(image.lower().endswith("\\windowspowershell\\v1.0\\powershell.exe"), "the program started: " + image)
    equal(arguments[:9], ["-NoProfile", "-windowstyle", "hidden", "Start-Process", "-Wait", "-FilePath",
                          "$env:SYSTEMROOT\\System32\\msiexec.exe", "-ArgumentList", "/i,"], "PowerShell's arguments")
    # The MSI's path in PowerShell's double quotes, inside the quotes of its argument list.
    check(arguments[9].startswith('"""') and arguments[9].endswith("\\" + MSI + '"""'),
          "the MSI handed over: " + arguments[9])
    check("/passive" in arguments[10], "the installer's mode: " + arguments[10])
    equal(arguments[-1], '"%s"' % wine_path(client.exe), "the program PowerShell starts again once installed")
