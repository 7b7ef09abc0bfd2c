Attribute VB_Name = "Tarnivelle"
' Tarnivelle: imports electrophysiology recordings into the active worksheet.
'
' Import this module into a workbook (in the Visual Basic editor: File > Import File...), select
' the worksheet that is to receive the recording, and run one of the macros ImportABF,
' ImportKorvane, ImportPatchMaster, ImportPulse, ImportSON or ImportATF (Alt+F8).
Option Explicit

' The installation folder, which holds TarnivelleXL.dll, as the installer registers it.
Private Const InstallFolderValue As String = "HKEY_LOCAL_MACHINE\Software\Velmora\Tarnivelle\Path"

#If Win64 Then
' The library is a 32-bit library: 64-bit Excel cannot load it, so the macros only say so.
#Else
' Each import takes the sheet by reference, so the library receives the address of the variable
' that holds the worksheet object. It returns 0, or the import's status.
Private Declare Function XLABFFileLoad Lib "TarnivelleXL.dll" (ByRef sheet As Object) As Long
Private Declare Function XLKorvaneFileLoad Lib "TarnivelleXL.dll" (ByRef sheet As Object) As Long
Private Declare Function XLPatchMasterFileLoad Lib "TarnivelleXL.dll" (ByRef sheet As Object) As Long
Private Declare Function XLPulseFileLoad Lib "TarnivelleXL.dll" (ByRef sheet As Object) As Long
Private Declare Function XLSONFileLoad Lib "TarnivelleXL.dll" (ByRef sheet As Object) As Long
Private Declare Function XLATFFileLoad Lib "TarnivelleXL.dll" (ByRef sheet As Object) As Long
#End If

Public Sub ImportABF()
    RunImport "ABF"
End Sub

Public Sub ImportKorvane()
    RunImport "Korvane"
End Sub

Public Sub ImportPatchMaster()
    RunImport "PatchMaster"
End Sub

Public Sub ImportPulse()
    RunImport "Pulse"
End Sub

Public Sub ImportSON()
    RunImport "SON"
End Sub

Public Sub ImportATF()
    RunImport "ATF"
End Sub

' Imports one recording of the named format into the active worksheet.
Private Sub RunImport(ByVal formatName As String)
    Dim sheet As Object
    Dim folder As String
    Dim previousFolder As String
    Dim status As Long
    Dim errorNumber As Long
    Dim errorText As String

#If Win64 Then
    ' 64-bit Excel cannot load the 32-bit library. It also reads the registry's 64-bit view, where
    ' the 32-bit installer registered nothing, so this is said before the folder is looked for.
    MsgBox "Tarnivelle works in 32-bit Excel only. This Excel is 64-bit and cannot load " & _
           "Tarnivelle's library: import the macro module into a 32-bit Excel.", _
           vbExclamation, "Tarnivelle"
    Exit Sub
#End If
    If TypeName(ActiveSheet) <> "Worksheet" Then
        MsgBox "Select the worksheet that is to receive the recording, then run the import again.", _
               vbExclamation, "Tarnivelle"
        Exit Sub
    End If
    folder = InstallFolder()
    If Len(folder) = 0 Then
        MsgBox "Tarnivelle's installation folder is not registered on this computer. " & _
               "You may need to reinstall Tarnivelle.", vbExclamation, "Tarnivelle"
        Exit Sub
    End If
    Set sheet = ActiveSheet

    ' Excel looks for TarnivelleXL.dll in the current folder among others, so the import runs from
    ' the installation folder; the user's current folder is given back afterwards.
    previousFolder = CurDir$
    On Error GoTo Failed
    If Mid$(folder, 2, 1) = ":" Then ChDrive Left$(folder, 1)
    ChDir folder
    status = CallImport(formatName, sheet)
    On Error GoTo 0
    RestoreFolder previousFolder
    If status <> 0 Then
        MsgBox "The " & formatName & " import ended with status " & status & ".", _
               vbExclamation, "Tarnivelle"
    End If
    Exit Sub

Failed:
    errorNumber = Err.Number
    errorText = Err.Description
    RestoreFolder previousFolder
    MsgBox "The " & formatName & " import could not run: " & errorText & " (error " & errorNumber & _
           "). You may need to reinstall Tarnivelle.", vbCritical, "Tarnivelle"
End Sub

' Calls the library's import of the named format; the result is the import's status.
Private Function CallImport(ByVal formatName As String, ByRef sheet As Object) As Long
#If Win64 Then
    Err.Raise vbObjectError + 1, "Tarnivelle", "Tarnivelle works in 32-bit Excel only"
#Else
    Select Case formatName
        Case "ABF": CallImport = XLABFFileLoad(sheet)
        Case "Korvane": CallImport = XLKorvaneFileLoad(sheet)
        Case "PatchMaster": CallImport = XLPatchMasterFileLoad(sheet)
        Case "Pulse": CallImport = XLPulseFileLoad(sheet)
        Case "SON": CallImport = XLSONFileLoad(sheet)
        Case "ATF": CallImport = XLATFFileLoad(sheet)
    End Select
#End If
End Function

' The registered installation folder, or "" when it is not registered.
Private Function InstallFolder() As String
    Dim scriptHost As Object
    On Error Resume Next
    Set scriptHost = CreateObject("WScript.Shell")
    If Not scriptHost Is Nothing Then InstallFolder = scriptHost.RegRead(InstallFolderValue)
    If Err.Number <> 0 Then InstallFolder = ""
    On Error GoTo 0
End Function

Private Sub RestoreFolder(ByVal folder As String)
    On Error Resume Next
    If Mid$(folder, 2, 1) = ":" Then ChDrive Left$(folder, 1)
    ChDir folder
End Sub
