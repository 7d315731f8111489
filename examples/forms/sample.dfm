object SampleForm: TForm
  Left = 200
  Top = 150
  Width = 360
  Height = 200
  Caption = 'A form from a file'
  Color = clBtnFace
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  ShowHint = True
  object Greeting: TLabel
    Left = 16
    Top = 16
    Width = 200
    Height = 13
    Caption = 'Rest the mouse on a control:'
  end
  object OkButton: TButton
    Left = 16
    Top = 48
    Width = 90
    Height = 25
    Caption = 'OK'
    Hint = 'A rounded hint'
  end
  object Choice: TRadioGroup
    Left = 128
    Top = 40
    Width = 200
    Height = 97
    Caption = ' Choice '
    Hint = 'Another hint'
    Items.Strings = (
      'First'
      'Second'
      'Third')
    ItemIndex = 0
  end
  object Hints: TNimbHint
    Font.Name = 'Arial'
    Font.Height = -13
    TextColor = clNavy
    ShapeKind = skRoundRectangle
    StartColor = clWhite
    EndColor = clSkyBlue
    FrameColor = clNavy
    FillMode = GradLeftRight
    Enabled = True
  end
end
